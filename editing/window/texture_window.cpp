/*
 * Shows the texture state in a palette and passes the user's changes back to it. The state is the
 * master copy: control signals go to its setters, and changes reported through TextureWindowHook
 * reach OnTextureChanged, which reloads the affected controls. While the window writes its own
 * controls fUpdating is set, so that showing a value does not store it again. The constructor
 * installs the hook and fills the window last, and the destructor takes the hook away.
 */
#include "editing/window/texture_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <filesystem>

#include "editing/brush_masks.h"
#include "editing/retouch_mixers.h"
#include "editing/texture_state.h"
#include "editing/window/picture_files_popup.h"
#include "io/editor/picture_loader.h"
#include "platform/debug_log.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/app_paths.h"

// A QPointer turns null by itself when the window is deleted, so it needs no reset on closing.
QPointer<TFormTexture> FormTexture;

namespace {

// The position in this list is the blend mode's number: it is passed to SetTextureBlendMode and
// set from TextureBlendMode. "Multiply", for one, is 3. An entry put in the middle would shift the
// modes after it.
const char* const kBlendModeItems[] = {
    "Normal", "Average", "Difference", "Multiply", "Screen", "Overlay", "C.Overlay", "Hue", "Hue&Sat.",
    "HardLight", "SoftLight", "Dodge", "Burn", "Boost", "Reflect", "Glow", "Heat", "Freeze", "Stamp",
    "Additive", "Darker", "Lighter", "Colorize1", "Colorize2", "Colorize3"};

// The lowest byte is red: 0x4080FF gives rgb(255, 128, 64).
QString ColorStyle(uint32_t c) {
    return QString("background-color: rgb(%1, %2, %3)").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
}

}  // namespace

TFormTexture::TFormTexture(QWidget* owner) : TPaletteWindow(TFloatingWindowKind::Texture, owner, 196, 150) {
    FormTexture = this;
    setAttribute(Qt::WA_DeleteOnClose);  // released when it closes
    auto* grid = new QGridLayout(ClientArea);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    ComboBox1 = new QComboBox(ClientArea);
    ComboBox1->setObjectName("ComboBox1");
    btn_ResetDefault = new QPushButton("Reset", ClientArea);
    btn_ResetDefault->setObjectName("btn_ResetDefault");
    btn_ResetDefault->setToolTip("Reset Default Categories");
    ComboBox_BlendMode = new QComboBox(ClientArea);
    ComboBox_BlendMode->setObjectName("ComboBox_BlendMode");
    ComboBox_BlendMode->setToolTip("Texture Blend Mode");
    ComboBox_BlendMode->setMaxVisibleItems(15);
    for (const char* item : kBlendModeItems) ComboBox_BlendMode->addItem(item);
    UpDown1 = new QSpinBox(ClientArea);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setRange(kMinTextureScale, kMaxTextureScale);
    // Set before the signal is connected, so this 100 does not reach the texture state. The stored
    // scale replaces it at the end of the constructor.
    UpDown1->setValue(100);
    Image_Texture = new QLabel(ClientArea);
    Image_Texture->setObjectName("Image_Texture");
    Image_Texture->setFixedSize(40, 40);
    Image_Texture->setScaledContents(true);
    Image_Texture->setFrameShape(QFrame::Box);
    Image_Texture->setCursor(Qt::PointingHandCursor);
    Image_Texture->setToolTip("Click to browse Textures");
    // A QLabel has no clicked signal, so its mouse release is caught in eventFilter.
    Image_Texture->installEventFilter(this);
    CheckBox_TextureInverted = new QCheckBox("Inverted", ClientArea);
    CheckBox_TextureInverted->setObjectName("CheckBox_TextureInverted");
    CheckBox_TextureInverted->setToolTip("Inverted Texture");
    CheckBox_TextureColored = new QCheckBox("Has Color", ClientArea);
    CheckBox_TextureColored->setObjectName("CheckBox_TextureColored");
    CheckBox_TextureColored->setToolTip("Colored Texture");
    Shape_TextureColor = new QToolButton(ClientArea);
    Shape_TextureColor->setObjectName("Shape_TextureColor");
    Shape_TextureColor->setFixedSize(12, 12);
    Shape_TextureColor->setToolTip("Choose Texture Color");
    btn_Apply = new QToolButton(ClientArea);
    btn_Apply->setObjectName("btn_Apply");
    btn_Apply->setText("Apply");
    btn_Apply->setToolTip("Apply Texture");
    grid->addWidget(new QLabel("Browse:", ClientArea), 0, 0);
    grid->addWidget(ComboBox1, 0, 1, 1, 2);
    grid->addWidget(btn_ResetDefault, 1, 2);
    grid->addWidget(ComboBox_BlendMode, 1, 0, 1, 2);
    grid->addWidget(new QLabel("Scale %", ClientArea), 2, 0);
    grid->addWidget(UpDown1, 2, 1);
    grid->addWidget(Image_Texture, 2, 2, 2, 1);
    grid->addWidget(CheckBox_TextureInverted, 3, 0, 1, 2);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(CheckBox_TextureColored);
    colorRow->addWidget(Shape_TextureColor);
    colorRow->addStretch();
    colorRow->addWidget(btn_Apply);
    grid->addLayout(colorRow, 4, 0, 1, 3);

    // QComboBox::activated comes only from a choice by the user, not from setCurrentIndex or
    // clear.
    connect(ComboBox1, &QComboBox::activated, this, &TFormTexture::ComboBox1Click);
    connect(btn_ResetDefault, &QPushButton::clicked, this, &TFormTexture::btn_ResetDefaultClick);
    connect(ComboBox_BlendMode, &QComboBox::activated, this, [this](int index) {
        if (!fUpdating) SetTextureBlendMode(index);
    });
    // The up-down holds a typed scale to its range before it is passed on.
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int value) {
        // valueChanged also fires when ShowTextureSettings calls setValue; without the guard,
        // showing the state would write it back. The same goes for toggled on the two check boxes.
        if (!fUpdating) SetTextureScale(value);
    });
    connect(CheckBox_TextureInverted, &QCheckBox::toggled, this, [this](bool on) {
        if (!fUpdating) SetTextureInverted(on);
    });
    connect(CheckBox_TextureColored, &QCheckBox::toggled, this, [this](bool on) {
        if (!fUpdating) SetTextureColored(on);
    });
    connect(Shape_TextureColor, &QToolButton::clicked, this, &TFormTexture::Shape_TextureColorClick);
    connect(btn_Apply, &QToolButton::clicked, this, &TFormTexture::btn_ApplyClick);

    // Must exist before the first OnTextureChanged, because ShowCurrentTexture writes the caption
    // into it.
    fEmbeddedCaption = new QLabel(Panel_Top);
    fEmbeddedCaption->setObjectName("EmbeddedCaption");
    auto* captionRow = new QHBoxLayout(Panel_Top);
    captionRow->setContentsMargins(4, 0, 4, 0);
    captionRow->addWidget(fEmbeddedCaption);
    fEmbeddedCaption->hide();

    PrepareCaption(false);
    SetRollRule(kRolledPaletteMargin, TRollTest::FromFullHeight, false);
    // The hook holds a bare this, so it must not outlive the window; the destructor clears it.
    TextureWindowHook = [this](bool c, bool f, bool t, bool s) { OnTextureChanged(c, f, t, s); };
    // Fills the still empty controls from the state, as if everything had just changed.
    OnTextureChanged(true, true, true, true);
}

TFormTexture::~TFormTexture() {
    // No notification may reach a window that is gone.
    TextureWindowHook = nullptr;
}

// The unnamed flag reports a change of the file list. No control here shows that list, so there is
// nothing to refresh.
void TFormTexture::OnTextureChanged(bool categories, bool, bool texture, bool settings) {
    if (categories) RefillCategories();
    if (texture) ShowCurrentTexture();
    if (settings) ShowTextureSettings();
}

void TFormTexture::RefillCategories() {
    // A plain flag and not a count: the refills must not be nested, or the inner one would lift
    // the guard too early.
    fUpdating = true;
    ComboBox1->clear();
    for (const std::string& name : TextureCategories) ComboBox1->addItem(QString::fromStdString(name));
    // Comes after the items are added, because an index set on an empty box would be lost. An
    // index of -1 leaves the box without a choice.
    ComboBox1->setCurrentIndex(TextureCategoryIndex);
    fUpdating = false;
}

void TFormTexture::ShowTextureSettings() {
    fUpdating = true;
    UpDown1->setValue(TextureScale);
    ComboBox_BlendMode->setCurrentIndex(static_cast<int>(TextureBlendMode));
    CheckBox_TextureInverted->setChecked(TextureInverted);
    CheckBox_TextureColored->setChecked(TextureColored);
    Shape_TextureColor->setStyleSheet(ColorStyle(TextureColor));
    fUpdating = false;
}

void TFormTexture::ShowCurrentTexture() {
    const std::string file = GetTextureFile();
    // An empty file name stands for the default texture; "wood/oak.jpg" gives "Texture - oak.jpg".
    const QString caption =
        file.empty() ? QString("Texture - Default")
                     : "Texture - " + QString::fromStdString(std::filesystem::path(file).filename().string());
    setWindowTitle(caption);
    CaptionText = caption;
    fEmbeddedCaption->setText(caption);
    Panel_MoveForm->update();
    TBitmap picture;
    std::error_code error;
    // With an error_code the test answers false instead of throwing when the path cannot be
    // examined.
    if (std::filesystem::exists(ActualTextureFile, error)) {
        try {
            LoadPictureToBitmap(picture, ActualTextureFile, {});
        } catch (const std::exception& e) {
            // A picture that cannot be read costs only the preview: the error is logged and the
            // window goes on working.
            WriteDebugLog("The texture preview was not read: " + std::string(e.what()));
        }
    }
    const QImage image = PaletteImage(picture);
    // Clearing matters here, or the previous texture's preview would stay under the new caption.
    if (image.isNull())
        Image_Texture->clear();
    else
        Image_Texture->setPixmap(QPixmap::fromImage(image));
}

void TFormTexture::showEvent(QShowEvent* event) {
    // Decided at every show and not in the constructor, since the window may be placed inside
    // another one after it was made.
    const bool embedded = !isWindow();
    Panel_MoveForm->setVisible(!embedded);
    fEmbeddedCaption->setVisible(embedded);
    // Embedded in another window the owner applies the texture itself.
    btn_Apply->setVisible(!embedded);
    // ApplyHook is set after construction, so this is the first moment to look at it. A hook set
    // while the window is visible enables the button at the next show.
    btn_Apply->setEnabled(static_cast<bool>(ApplyHook));
    TPaletteWindow::showEvent(event);
}

void TFormTexture::btn_ApplyClick() {
    if (ApplyHook) ApplyHook(this);
}

void TFormTexture::ComboBox1Click() {
    if (fUpdating) return;
    // ScanTextureFiles takes no argument, so the chosen index has to be in the state before the
    // call.
    TextureCategoryIndex = ComboBox1->currentIndex();
    ScanTextureFiles();
}

void TFormTexture::btn_ResetDefaultClick() {
    // The folder name is appended as it stands, so ProgramDir must end in a separator. The rescan
    // takes no argument and therefore comes after the assignment.
    TexturesDir = ProgramDir + "textures/";
    RescanTextures();
}

bool TFormTexture::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, since only then is the event a QMouseEvent. Releases of
    // other buttons go on to the base class.
    if (watched == Image_Texture && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Image_TextureClick();
        return true;
    }
    return TPaletteWindow::eventFilter(watched, event);
}

void TFormTexture::Image_TextureClick() {
    // Captures nothing and touches only the texture state, so it stays valid even if this window
    // closes before the pop-up calls it. An empty name keeps the present texture.
    const auto picked = [](TPictureFilesPrevform* popup) {
        const std::string file = popup->CurrentFile();
        if (!file.empty()) SelectTextureFile(file);
    };
    ShowPictureFilesPopup(Image_Texture->mapToGlobal(QPoint(0, 0)), 1, GetTextureFolder(), 65, {}, picked, {}, 0,
                          false);
}

void TFormTexture::Shape_TextureColorClick() {
    // The dialog works on a copy, so cancelling leaves TextureColor untouched.
    uint32_t color = TextureColor;
    if (UserInterface().ColorDialog(color)) SetTextureColor(color);
}
