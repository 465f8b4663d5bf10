// The widget-bound utility routines: shortening texts to a width, centring a label and
// pop-up menus built from lists.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "shell/ui_utilities.h"

// Checks helpers that shorten a text to a pixel width, centre a label along one axis and rebuild a
// pop-up menu from a list. Texts are measured with real font metrics, so the expectations are
// built from measured widths and not from fixed pixel counts.
TEST(EllipsizeText, KeepsTheFileNameOrTheStartWithinTheWidth) {
    const QFontMetrics metrics(QFont("Sans", 10));
    const std::string path = "/home/someone/Pictures/holidays/2026/summer/beach.jpg";
    // Leaves just enough room for both ends and the dots, so the middle folders have to go.
    const int width = metrics.horizontalAdvance("/home/someone/...") + metrics.horizontalAdvance("/beach.jpg");
    const std::string byPath = EllipsizeText(&metrics, path, width, 0);
    // The dots must sit directly before the 10 characters of "/beach.jpg", which puts them 13 from
    // the end.
    EXPECT_EQ(byPath.rfind("...", byPath.size() - 10), byPath.size() - 13) << byPath;
    EXPECT_EQ(byPath.substr(byPath.size() - 10), "/beach.jpg");
    EXPECT_EQ(byPath.rfind("/home/", 0), 0u);
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(byPath)), width);

    const std::string byEnd = EllipsizeText(&metrics, path, width, 1);
    EXPECT_EQ(byEnd.substr(byEnd.size() - 3), "...");
    EXPECT_EQ(byEnd.rfind("/home/", 0), 0u);
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(byEnd)), width);

    EXPECT_EQ(EllipsizeText(&metrics, "short", 1000, 0), "short");
    // Missing metrics, an empty text and a width of 0 all give an empty string.
    EXPECT_EQ(EllipsizeText(nullptr, path, 100, 0), "");
    EXPECT_EQ(EllipsizeText(&metrics, "", 100, 0), "");
    EXPECT_EQ(EllipsizeText(&metrics, path, 0, 1), "");
    EXPECT_FALSE(GetMenuFontName().empty());
}

TEST(CenterLabelInParent, CentresOneAxisWithIntegerDivision) {
    QWidget parent;
    parent.resize(201, 101);
    QLabel label(&parent);
    label.setGeometry(5, 6, 50, 20);
    // True centres vertically: (101 - 20) / 2 = 40, and x stays 5. False centres horizontally:
    // (201 - 50) / 2 = 75.
    CenterLabelInParent(&label, true);
    EXPECT_EQ(label.pos(), QPoint(5, 40));
    CenterLabelInParent(&label, false);
    EXPECT_EQ(label.pos(), QPoint(75, 40));
}

TEST(BuildListPopupMenu, OneItemPerEntryInOrderReplacingTheOldMenu) {
    QWidget owner;
    QMenu* popup = nullptr;
    std::vector<std::string> clicked;
    auto onClick = [&](QAction* item) { clicked.push_back(item->text().toStdString()); };
    BuildListPopupMenu(&owner, popup, {"old"}, onClick);
    // A QPointer turns null when its object is deleted, which shows that the second call destroys
    // the first menu.
    QPointer<QMenu> old = popup;
    BuildListPopupMenu(&owner, popup, {"Sepia", "Gray", "Negative"}, onClick);
    EXPECT_TRUE(old.isNull());
    ASSERT_EQ(popup->actions().size(), 3);
    EXPECT_EQ(popup->parent(), &owner);
    popup->actions()[1]->trigger();
    popup->actions()[2]->trigger();
    EXPECT_EQ(clicked, (std::vector<std::string>{"Gray", "Negative"}));
}
