// The edit-mode panel's Object page: the current object, its colours over its mask, shown
// again each time a new object arrives.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>

#include "editing/object_preview.h"
#include "editing/window/palette_window.h"
#include "shell/window_hub.h"
#include "editing/window/objects_area.h"
#include "editing/window/tools_area.h"
#include "shell/services/screen_adjust.h"

namespace {

// The frame's height before any object: a picture is fitted into the page's width and this.
constexpr int32_t kObjectFrameHeight = 64;
constexpr int32_t kObjectPageIndex = 3;

}  // namespace

void TObjectsArea::InitObjectPage(QWidget* page) {
    TabSheet_Object = page;
    page->setObjectName("TabSheet_Object");
    Label3 = new QLabel("Current", page);
    Label3->setObjectName("Label3");
    Label3->move(4, 0);
    Bevel5 = new QFrame(page);
    Bevel5->setObjectName("Bevel5");
    Bevel5->setFrameShape(QFrame::StyledPanel);
    Bevel5->setGeometry(2, 16, 120, kObjectFrameHeight);
    Image2 = new QLabel(page);
    Image2->setObjectName("Image2");
    Image2->setToolTip("Current Object");
    Image2->hide();
    // The button shows the objects repository, as the Object menu's "Show Objects Repository".
    SpeedButton31 = new QToolButton(page);
    SpeedButton31->setObjectName("SpeedButton31");
    SpeedButton31->setText("Repository");
    QObject::connect(SpeedButton31, &QToolButton::clicked, Hub().Form(), [this] { ShowObjectsRepository(false); });
    SpeedButton31->move(2, Bevel5->geometry().bottom() + 3);
}

void TObjectsArea::ShowCurrentObject(TBitmap& object) {
    if (!TabSheet_Object) return;
    ToolsArea().PageControl_EditMode->setCurrentIndex(kObjectPageIndex);
    const int32_t frameWidth = std::max(16, TabSheet_Object->width() - 4);
    Bevel5->setGeometry(2, Bevel5->y(), frameWidth, kObjectFrameHeight);
    TBitmap preview;
    CurrentObjectPreview(object, frameWidth, kObjectFrameHeight, InterfaceColor, preview);
    if (preview.Empty()) {
        Image2->hide();
        return;
    }
    Image2->setPixmap(QPixmap::fromImage(PaletteImage(preview)));
    Image2->setGeometry((frameWidth - preview.Width()) / 2 + Bevel5->x(), Bevel5->y() + 2, preview.Width(),
                        preview.Height());
    Image2->show();
    Image2->raise();
    Bevel5->setFixedHeight(Image2->height() + 4);
    Label3->move(4, Bevel5->y() - Label3->height() - 1 > 0 ? Bevel5->y() - Label3->height() - 1 : 0);
    SpeedButton31->move(2, Bevel5->geometry().bottom() + 3);
}
