/*
 * Builds one window that serves first as the start-up splash and later as the About box. The
 * constructor lays out the splash, and ShowCredits turns it into the About box by narrowing the
 * picture and showing the credits panel. The free functions share the pointer Form12, which tells
 * them whether a window exists. InstallAboutItem links the menu entry to the About box.
 */
#include "commands/window/about_form.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>

#include "platform/colors.h"
#include "shell/window_hub.h"
#include "shell/import_area.h"
#include "shell/projects_area.h"
#include "shell/services/app_paths.h"
#include "shell/services/screen_adjust.h"

// The window deletes itself on closing, and the QPointer then becomes null by itself, so the
// checks below never meet a dangling pointer.
QPointer<TForm12> Form12;
const char kMakerAddress[] = "https://www.kestrova.com/";

namespace {

constexpr int kWidth = 595, kHeight = 282, kCreditsWidth = 173;

const char kCredits[] =
    "Zarvo Trelvane 6\n"
    "A photo editor for the desktop.\n\n"
    "Made by Kestrova.\n\n"
    "Built with:\n"
    "Qt 6\nSQLite\nLittle CMS 2\nlibjpeg\nlibpng\nlibtiff\nOpenJPEG\nSANE\nlibcurl\nFFmpeg\nlibwmf\noneTBB\n\n"
    "Thanks to everyone who sent us a report.";

// The circles are placed from the right edge and the texts from the left, so the picture can be
// drawn again for a narrower window without losing either.
QPixmap SplashPicture(int width) {
    QPixmap picture(width, kHeight);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, kHeight);
    gradient.setColorAt(0, QColor(28, 36, 56));
    gradient.setColorAt(1, QColor(70, 92, 130));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 40));
    for (int i = 0; i < 12; ++i) painter.drawEllipse(QPoint(width - 90, 40), 30 + i * 22, 30 + i * 22);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(24, 70, width - 48, 60), Qt::AlignLeft | Qt::AlignVCenter, "Zarvo Trelvane");
    font.setPointSize(11);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(26, 128, width - 48, 24), Qt::AlignLeft | Qt::AlignVCenter, "Photo editor");
    return picture;
}

QPixmap MakerPicture() {
    QPixmap picture(64, 28);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(244, 181, 62));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(picture.rect().adjusted(0, 0, -1, -1), 6, 6);
    painter.setPen(QColor(28, 36, 56));
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(9);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, "Kestrova");
    return picture;
}

}  // namespace

TForm12::TForm12(QWidget* centreOn)
    : QWidget(centreOn, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
    setObjectName("Form12");
    // Closing also frees the window, so it must be created on the heap and not be used after its
    // deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Zarvo Trelvane");
    setFixedSize(kWidth, kHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, kWidth, kHeight);
    Image1->setPixmap(SplashPicture(kWidth));
    // A QLabel has no clicked signal, so clicks on both pictures arrive through eventFilter.
    Image1->installEventFilter(this);

    Label_version = new QLabel("6.0.11", this);
    Label_version->setObjectName("Label_version");
    Label_version->setStyleSheet("color: white; background: transparent");
    Label_version->move(243, 25);

    Lab_LoadingInfos = new QLabel(this);
    Lab_LoadingInfos->setObjectName("Lab_LoadingInfos");
    Lab_LoadingInfos->setStyleSheet("color: #DADADA; background: transparent");
    Lab_LoadingInfos->setGeometry(12, kHeight - 28, 360, 20);

    Image2 = new QLabel(this);
    Image2->setObjectName("Image2");
    Image2->setPixmap(MakerPicture());
    Image2->resize(64, 28);
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->setToolTip(kMakerAddress);
    Image2->installEventFilter(this);

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    Panel2->setGeometry(kWidth - kCreditsWidth, 0, kCreditsWidth, kHeight);
    Memo1 = new QPlainTextEdit(kCredits, Panel2);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setGeometry(0, 0, kCreditsWidth, kHeight);
    // A TColor keeps red in its lowest byte, so the bytes are passed to QColor from the bottom up:
    // 0x0000FF is pure red.
    const TColor c = ColorToRGB(InterfaceColor);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    Memo1->setPalette(palette);
    Panel2->hide();
    Image2->move(kWidth - Image2->width() - 10, kHeight - Image2->height() - 10);

    // Centres on the main window if one is given, else on the primary screen. Without a screen a
    // rectangle of the window's own size stands in.
    const QRect area = centreOn ? centreOn->frameGeometry()
                                : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                    : QRect(0, 0, kWidth, kHeight));
    move(area.center() - QPoint(kWidth / 2, kHeight / 2));
}

TForm12::~TForm12() = default;

// The picture is drawn anew at 595 - 173 = 422 pixels rather than being covered by the panel. The
// small picture moves along, to x = 422 - 64 - 10 = 348.
void TForm12::ShowCredits() {
    Panel2->show();
    const int pictureWidth = kWidth - kCreditsWidth;
    Image1->setGeometry(0, 0, pictureWidth, kHeight);
    Image1->setPixmap(SplashPicture(pictureWidth));
    Image2->move(pictureWidth - Image2->width() - 10, kHeight - Image2->height() - 10);
}

void TForm12::Image1Click() { close(); }

void TForm12::Image2Click() { ShellOpenHidden(kMakerAddress); }

// Acts when the left button is let go and consumes that event. Image1Click closes the window, but
// Qt defers the deletion, so returning from here is still valid.
bool TForm12::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Image1) {
            Image1Click();
            return true;
        }
        if (watched == Image2) {
            Image2Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Does nothing while a window exists. Pending events are run at once so that the splash can appear
// before the caller goes on with its work.
void ShowSplash() {
    if (Form12) return;
    Form12 = new TForm12();
    Form12->show();
    QApplication::processEvents();
}

void ShowLoadingInfo(const std::string& text) {
    if (!Form12) return;
    Form12->Lab_LoadingInfos->setText(QString::fromStdString(text));
    // Painted immediately, because a caller that is busy loading may not return to the event loop
    // for a while.
    Form12->Lab_LoadingInfos->repaint();
    QApplication::processEvents();
}

void CloseSplash() {
    if (Form12) Form12->close();
}

void ShowAboutBox(QWidget* mainWindow) {
    // A splash still up is freed and a fresh window takes its place.
    if (Form12) delete Form12.data();
    Form12 = new TForm12(mainWindow);
    Form12->ShowCredits();
    Form12->show();
    Form12->raise();
}

void InstallAboutItem(TMainWindowHub& window) {
    auto* about = new QAction("About..", window.Form());
    about->setObjectName("About1");
    // The Help menu is recognised by the "Version" action it contains, not by its title. The new
    // item goes in front of the action after it, or to the end when "Version" is last.
    for (QAction* menu : window.Form()->menuBar()->actions()) {
        QMenu* help = menu->menu();
        if (!help || !help->actions().contains(window.ProjectsArea().Version1)) continue;
        const QList<QAction*> items = help->actions();
        const qsizetype at = items.indexOf(window.ProjectsArea().Version1);
        if (at + 1 < items.size())
            help->insertAction(items[at + 1], about);
        else
            help->addAction(about);
    }
    window.ConnectItem(about, &TImportArea::About1Click);
}

void TImportArea::About1Click() { ShowAboutBox(Hub().Form()); }
