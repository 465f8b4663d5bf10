/*
 * Lets the user edit the save settings of several picture formats and see what saving does to a
 * sample of the picture. Setup copies the component's parameters into fWorking, cuts the sample
 * from the middle of the picture and builds one tab per requested format. Each control is bound to
 * one field of fWorking: a change is stored there and, unless the preview is locked, UpdatePreview
 * saves the sample in memory, reads it back and shows the result with an estimated size. The
 * component's own parameters change only in accept(), which copies back the fields that have a
 * control. Setup has to run before the dialog is shown, as the constructor makes no pages.
 */
#include "io/dialogs/previews_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/codec_routines.h"
#include "io/format_registry.h"
#include "io/imvora_io_dialogs.h"
#include "platform/streams.h"
#include "platform/vcl_font_qt.h"

namespace {

// Longest side of the sample in pixels. Every preview encodes and decodes the whole sample, so a
// larger value slows down each change of a setting.
constexpr int kSampleSide = 256;

// Page is matched in two ways: as a bit in a mask of requested pages, and by equality when
// PageInfo looks up the page of a tab.
struct TPageInfo {
    uint16_t Page;
    const char* Title;
    int32_t FileType;  // what the preview saves and reads back
};

// The pages in the order the dialog shows them.
constexpr TPageInfo kPages[] = {
    {iedpJPEG, "JPEG", ioJPEG}, {iedpTIFF, "TIFF", ioTIFF}, {iedpGIF, "GIF", ioGIF},
    {iedpBMP, "BMP", ioBMP},    {iedpPCX, "PCX", ioPCX},    {iedpPNG, "PNG", ioPNG},
    {iedpTGA, "Targa", ioTGA},  {iedpJ2000, "JPEG 2000", ioJP2},
};

// Gives nullptr for a page that is not in the table. UpdatePreview uses the result unchecked
// because fPageOfTab is filled from this same table.
const TPageInfo* PageInfo(uint16_t page) {
    for (const TPageInfo& p : kPages)
        if (p.Page == page) return &p;
    return nullptr;
}

// A bitmap without pixels gives a null image, which leaves the label empty. Reading through
// GetPixelAsRGB spares this code from handling the pixel formats itself.
QImage ImageOf(TIEBitmap& picture) {
    const int32_t w = picture.Width(), h = picture.Height();
    if (w <= 0 || h <= 0) return QImage();
    QImage image(w, h, QImage::Format_RGB888);
    for (int32_t y = 0; y < h; ++y) {
        // The row address is fetched for each line because QImage pads rows to four bytes: 5
        // pixels take 15 bytes, but the next row starts at byte 16.
        uchar* row = image.scanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const TBGRTriple c = picture.GetPixelAsRGB(x, y);
            row[x * 3] = c.rgbtRed;
            row[x * 3 + 1] = c.rgbtGreen;
            row[x * 3 + 2] = c.rgbtBlue;
        }
    }
    return image;
}

// Takes a double because the size is an estimate multiplied by a fraction. 1023.9 is cut to "1023
// bytes", 1536 gives "1.5 KB" and 1572864 gives "1.50 MB".
QString SizeText(double bytes) {
    if (bytes < 1024) return QString::number(static_cast<int64_t>(bytes)) + " bytes";
    if (bytes < 1024.0 * 1024) return QString::number(bytes / 1024, 'f', 1) + " KB";
    return QString::number(bytes / (1024.0 * 1024), 'f', 2) + " MB";
}

// Saves sample in the format with the settings and reads the file back into back: false when
// either fails. TIFF goes straight to its codec, the component having no TIFF members.
bool SaveAndReadBack(int32_t fileType, TIEBitmap& sample, const TIOParamsVals& settings, TMemoryStream& file,
                     TIEBitmap& back) {
    // The encoders take a bitmap they may change, so they get a copy and the sample stays the same
    // for the next preview.
    TIEBitmap saved;
    saved.Assign(&sample);
    if (fileType == ioTIFF) {
        const TCodecRoutines& codecs = CodecRoutines();
        bool aborted = false;
        TCodecProgress progress;
        // Without a flag to point to, Abort() has no effect and a failure would go unnoticed.
        // Encoder and decoder share this record, so one flag reports on both; an unregistered TIFF
        // slot sets it too.
        progress.AbortFlag = &aborted;
        TIOParamsVals params;
        params.Assign(settings);
        codecs.EncodeTiffStream(file, TTiffWriteMode::NewFile, &saved, progress, params);
        if (aborted || file.Size() == 0) return false;
        // Writing has moved the stream position, and the decoder has to start at the first byte.
        file.Seek(0, soBeginning);
        int32_t pages = 0;
        std::unique_ptr<TIEMask> mask;
        // The decoder fills a record of its own, so values found in the file do not get into the
        // settings. The mask is received and dropped, since only the pixels are shown.
        TIOParamsVals read;
        codecs.DecodeTiffStream(&back, file, pages, TTiffReadFlags{}, mask, progress, &read);
        return !aborted && back.Width() > 0;
    }
    // A component of its own does the saving, so the caller's picture and parameters are not
    // involved. It is declared after the bitmap attached to it and therefore destroyed before it.
    TImvoraIO writer;
    writer.SetAttachedIEBitmap(&saved);
    writer.Params().Assign(settings);
    writer.SaveToStreamFormat(file, fileType);
    if (writer.Aborting() || file.Size() == 0) return false;
    file.Seek(0, soBeginning);
    TImvoraIO reader;
    reader.SetAttachedIEBitmap(&back);
    reader.LoadFromStreamFormat(file, fileType);
    return !reader.Aborting() && back.Width() > 0;
}

using TChoices = std::initializer_list<std::pair<const char*, int>>;

// Makes the controls of one page, each bound to one field of the dialog's working settings.
class TPageBuilder {
public:
    // The builder lives only while one page is built, but the controls keep using what it was
    // given. The settings and lists must therefore belong to the form, and each control takes its
    // own copy of the change handler.
    TPageBuilder(QFormLayout& layout, uint16_t page, bool simplified, TIOParamsVals& working,
                 std::vector<TIEPreviewsForm::TSetting>& settings, std::vector<std::function<void()>>& shows,
                 std::function<void()> changed)
        : fLayout(layout), fPage(page), fSimplified(simplified), fWorking(working), fSettings(settings),
          fShows(shows), fChanged(std::move(changed)) {}

    // Advanced settings are left out of the simplified dialog.
    template <auto Field>
    void Check(const char* name, const char* caption, bool advanced = false) {
        // The box carries its caption itself, so Add gets none and the box takes the whole row.
        auto* box = new QCheckBox(caption);
        QObject::connect(box, &QCheckBox::toggled, box, [w = &fWorking, ch = fChanged, box](bool on) { Store<Field>(*w, ch, on); });
        // The stored function holds a bare pointer to the control, so fShows must be emptied
        // whenever the controls are deleted, as BuildPages does.
        fShows.push_back([w = &fWorking, box] { box->setChecked(w->*Field); });
        Add<Field>(name, nullptr, box, box, advanced);
    }

    template <auto Field>
    void Number(const char* name, const char* caption, int min, int max, bool advanced = false, bool slider = false) {
        auto* spin = new QSpinBox;
        spin->setRange(min, max);
        // Otherwise typing 85 would report 8 and then 85, and each report would save and read back
        // the sample. Now the value arrives when the entry is finished.
        spin->setKeyboardTracking(false);
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [w = &fWorking, ch = fChanged, spin](int v) { Store<Field>(*w, ch, v); });
        fShows.push_back([w = &fWorking, spin] { spin->setValue(static_cast<int>(w->*Field)); });
        QWidget* field = spin;
        if (slider) {
            auto* bar = new QSlider(Qt::Horizontal);
            bar->setRange(min, max);
            // The slider does not write the setting. It moves the number box, whose own signal
            // stores the value, so there is one path into the field.
            QObject::connect(bar, &QSlider::valueChanged, spin, &QSpinBox::setValue);
            QObject::connect(spin, &QSpinBox::valueChanged, bar, [bar](int v) {
                // The slider only follows here. Its signal is held back so that the same value is
                // not sent to the number box again.
                const QSignalBlocker quiet(bar);
                bar->setValue(v);
            });
            fShows.push_back([w = &fWorking, bar] {
                const QSignalBlocker quiet(bar);
                bar->setValue(static_cast<int>(w->*Field));
            });
            // With a slider the form row holds this wrapper, while the number box stays the
            // control that is named and recorded. Add takes both because hiding a row needs the
            // widget that was put into the layout.
            field = new QWidget;
            auto* line = new QHBoxLayout(field);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(bar, 1);
            line->addWidget(spin);
        }
        Add<Field>(name, caption, spin, field, advanced);
    }

    template <auto Field>
    void Real(const char* name, const char* caption, double min, double max, double step, bool advanced = false) {
        // The box rounds to two decimals, and its signal stores what it shows: a rate of 0.333
        // first shown in a new box becomes 0.33 in the working settings.
        auto* spin = new QDoubleSpinBox;
        spin->setRange(min, max);
        spin->setSingleStep(step);
        spin->setDecimals(2);
        spin->setKeyboardTracking(false);
        QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [w = &fWorking, ch = fChanged, spin](double v) { Store<Field>(*w, ch, v); });
        fShows.push_back([w = &fWorking, spin] { spin->setValue(w->*Field); });
        Add<Field>(name, caption, spin, spin, advanced);
    }

    // A list of named values; a value the list lacks shows as no choice and stays as it is.
    template <auto Field>
    void Choice(const char* name, const char* caption, TChoices choices, bool advanced = false) {
        auto* list = new QComboBox;
        for (const auto& [text, value] : choices) list->addItem(text, value);
        // activated comes only from a choice by the user, not from setCurrentIndex, so showing the
        // settings writes nothing back. What is stored is the number attached to the entry, not
        // its position in the list.
        QObject::connect(list, &QComboBox::activated, list, [w = &fWorking, ch = fChanged, list](int) { Store<Field>(*w, ch, list->currentData().toInt()); });
        // findData answers -1 for an unknown value, and index -1 leaves the list without a
        // selection.
        fShows.push_back([w = &fWorking, list] { list->setCurrentIndex(list->findData(static_cast<int>(w->*Field))); });
        Add<Field>(name, caption, list, list, advanced);
    }

    // A text, or one of the given texts when there are some.
    template <auto Field>
    void Text(const char* name, const char* caption, std::initializer_list<const char*> texts = {}, bool advanced = false) {
        QWidget* control;
        if (texts.size() > 0) {
            auto* list = new QComboBox;
            for (const char* t : texts) list->addItem(t);
            QObject::connect(list, &QComboBox::activated, list, [w = &fWorking, ch = fChanged, list](int) { Store<Field>(*w, ch, list->currentText().toStdString()); });
            fShows.push_back([w = &fWorking, list] { list->setCurrentIndex(list->findText(QString::fromStdString(w->*Field))); });
            control = list;
        } else {
            auto* edit = new QLineEdit;
            // textEdited is silent for setText, so showing a text does not store it again. Each
            // keystroke does store, and runs a preview unless that is locked.
            QObject::connect(edit, &QLineEdit::textEdited, edit, [w = &fWorking, ch = fChanged, edit](const QString& t) { Store<Field>(*w, ch, t.toStdString()); });
            fShows.push_back([w = &fWorking, edit] { edit->setText(QString::fromStdString(w->*Field)); });
            control = edit;
        }
        Add<Field>(name, caption, control, control, advanced);
    }

private:
    // The lambdas outlive the builder: they hold the form's settings and its change handler.
    template <auto Field, typename V>
    static void Store(TIOParamsVals& w, const std::function<void()>& changed, V value) {
        using T = std::remove_reference_t<decltype(w.*Field)>;
        // The cast turns the control's int, bool, double or string into the field's own type. The
        // value has to be stored before the handler runs, because the preview reads it from the
        // working settings.
        w.*Field = static_cast<T>(value);
        changed();
    }

    template <auto Field>
    void Add(const char* name, const char* caption, QWidget* control, QWidget* field, bool advanced) {
        control->setObjectName(name);
        if (caption != nullptr) fLayout.addRow(QString(caption) + ":", field);
        else fLayout.addRow(field);
        // An advanced row is hidden, not omitted: its control is still filled and recorded, and
        // accept() copies its value back. The row must be in the layout before it can be hidden.
        if (advanced && fSimplified) fLayout.setRowVisible(field, false);
        // The field is a template argument, so this copier needs no captures, and accept() can
        // copy fields without knowing their types.
        fSettings.push_back({fPage, name, control, [](const TIOParamsVals& from, TIOParamsVals& to) { to.*Field = from.*Field; }});
    }

    QFormLayout& fLayout;
    uint16_t fPage;
    bool fSimplified;
    TIOParamsVals& fWorking;
    std::vector<TIEPreviewsForm::TSetting>& fSettings;
    std::vector<std::function<void()>>& fShows;
    std::function<void()> fChanged;
};

using F = TIOParamsFields;

// The order of the calls is the order of the rows. A new page needs an entry in kPages as well as
// a case here; without the case its tab stays empty.
void BuildPage(uint16_t page, TPageBuilder& b) {
    switch (page) {
        case iedpJPEG:
            b.Number<&F::JPEG_QUALITY>("JPEG_QUALITY", "Quality", 1, 100, false, true);
            b.Check<&F::JPEG_PROGRESSIVE>("JPEG_PROGRESSIVE", "Progressive");
            b.Check<&F::JPEG_OPTIMALHUFFMAN>("JPEG_OPTIMALHUFFMAN", "Optimize coding (smaller file)", true);
            b.Number<&F::JPEG_SMOOTH>("JPEG_SMOOTH", "Smoothing", 0, 100, true);
            // The entries are ordered for the reader, not by value: the first one, 4:2:0, stores 1
            // and the second, 4:2:2, stores 0.
            b.Choice<&F::JPEG_CROMASUBSAMPLING>("JPEG_CROMASUBSAMPLING", "Color subsampling",
                                                {{"4:2:0 (2x2)", 1}, {"4:2:2 (2x1)", 0}, {"4:4:4 (none)", 2}}, true);
            b.Choice<&F::JPEG_DCTMETHOD>("JPEG_DCTMETHOD", "DCT method",
                                         {{"Accurate integer", 0}, {"Fast integer", 1}, {"Floating point", 2}}, true);
            b.Choice<&F::JPEG_COLORSPACE>("JPEG_COLORSPACE", "Color space",
                                          {{"Gray levels", 1}, {"YCbCr", 2}, {"CMYK", 3}, {"YCbCrK", 4}}, true);
            break;
        case iedpTIFF:
            // The numbers are the setting's own and not those of the TIFF compression tag:
            // PackBits is 8 here but 32773 in a file.
            b.Choice<&F::TIFF_COMPRESSION>("TIFF_COMPRESSION", "Compression",
                                           {{"None", 0},
                                            {"LZW", 5},
                                            {"ZIP", 9},
                                            {"Deflate", 10},
                                            {"PackBits", 8},
                                            {"JPEG", 7},
                                            {"Old-style JPEG", 6},
                                            {"CCITT Huffman (black and white)", 1},
                                            {"CCITT Group 3 fax (black and white)", 2},
                                            {"CCITT Group 3 fax 2D (black and white)", 3},
                                            {"CCITT Group 4 fax (black and white)", 4}});
            b.Number<&F::TIFF_JPEGQUALITY>("TIFF_JPEGQUALITY", "JPEG quality", 1, 100, true);
            b.Choice<&F::TIFF_ZIPCOMPRESSION>("TIFF_ZIPCOMPRESSION", "ZIP level",
                                              {{"Fastest", 0}, {"Normal", 1}, {"Maximum", 2}}, true);
            b.Choice<&F::TIFF_PHOTOMETINTEPRET>("TIFF_PHOTOMETINTEPRET", "Color model",
                                                {{"RGB", 2},
                                                 {"Palette", 3},
                                                 {"Gray levels (black is zero)", 1},
                                                 {"Gray levels (white is zero)", 0},
                                                 {"CMYK", 5},
                                                 {"YCbCr", 6},
                                                 {"CIE L*a*b*", 7}},
                                                true);
            b.Text<&F::TIFF_DOCUMENTNAME>("TIFF_DOCUMENTNAME", "Document name", {}, true);
            b.Text<&F::TIFF_IMAGEDESCRIPTION>("TIFF_IMAGEDESCRIPTION", "Description", {}, true);
            b.Text<&F::TIFF_PAGENAME>("TIFF_PAGENAME", "Page name", {}, true);
            break;
        case iedpGIF:
            b.Check<&F::GIF_INTERLACED>("GIF_INTERLACED", "Interlaced");
            b.Text<&F::GIF_VERSION>("GIF_VERSION", "Version", {"GIF89a", "GIF87a"}, true);
            break;
        case iedpBMP:
            b.Choice<&F::BMP_COMPRESSION>("BMP_COMPRESSION", "Compression", {{"None", 0}, {"Run-length (RLE)", 1}});
            b.Choice<&F::BMP_VERSION>("BMP_VERSION", "Header",
                                      {{"Windows 3 and later", 1}, {"Windows 1", 0}, {"OS/2 version 1", 2}, {"OS/2 version 2", 3}},
                                      true);
            b.Check<&F::BMP_HANDLETRANSPARENCY>("BMP_HANDLETRANSPARENCY", "Keep transparency", true);
            break;
        case iedpPCX:
            b.Choice<&F::PCX_COMPRESSION>("PCX_COMPRESSION", "Compression", {{"None", 0}, {"Run-length (RLE)", 1}});
            // The values are the version bytes of the PCX header, which is why they have gaps:
            // choosing "3.0" stores 5.
            b.Choice<&F::PCX_VERSION>("PCX_VERSION", "Version",
                                      {{"3.0", 5}, {"2.8 with palette", 2}, {"2.8 without palette", 3}, {"2.5", 0}}, true);
            break;
        case iedpPNG:
            b.Number<&F::PNG_COMPRESSION>("PNG_COMPRESSION", "Compression", 0, 9, false, true);
            b.Check<&F::PNG_INTERLACED>("PNG_INTERLACED", "Interlaced");
            b.Choice<&F::PNG_FILTER>("PNG_FILTER", "Row filter", {{"None", 0}, {"Sub", 1}, {"Paeth", 2}, {"Automatic", 3}}, true);
            break;
        case iedpTGA:
            b.Check<&F::TGA_COMPRESSED>("TGA_COMPRESSED", "Compressed (RLE)");
            b.Check<&F::TGA_GRAYLEVEL>("TGA_GRAYLEVEL", "Gray levels", true);
            b.Text<&F::TGA_IMAGENAME>("TGA_IMAGENAME", "Picture name", {}, true);
            b.Text<&F::TGA_AUTHOR>("TGA_AUTHOR", "Author", {}, true);
            b.Text<&F::TGA_DESCRIPTOR>("TGA_DESCRIPTOR", "Description", {}, true);
            break;
        case iedpJ2000:
            // The step does not fit the lower limit: going down from 0.05 stops at 0.01, and the
            // next step up gives 0.06.
            b.Real<&F::J2000_RATE>("J2000_RATE", "Rate (1 = lossless)", 0.01, 1.0, 0.05);
            b.Choice<&F::J2000_COLORSPACE>("J2000_COLORSPACE", "Color space", {{"RGB", 1}, {"YCbCr", 2}, {"Gray levels", 0}}, true);
            b.Choice<&F::J2000_SCALABLEBY>("J2000_SCALABLEBY", "Progression",
                                           {{"By quality (layers)", 0}, {"By resolution", 1}, {"None", 2}}, true);
            break;
        default:
            break;
    }
}

}  // namespace

// Makes the frame of the dialog with an empty tab widget. The child widgets belong to Qt's parent
// chain and are deleted with the form.
TIEPreviewsForm::TIEPreviewsForm(QWidget* parent) : QDialog(parent), fWorking(std::make_unique<TIOParamsVals>()) {
    setWindowTitle("Parameters preview");
    PageTabs = new QTabWidget(this);
    Original = new QLabel(this);
    Preview = new QLabel(this);
    for (QLabel* l : {Original, Preview}) {
        // An explicit minimum of 128 pixels replaces the one QLabel derives from its pixmap, so
        // the dialog can be made smaller than a full sample.
        l->setMinimumSize(kSampleSide / 2, kSampleSide / 2);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::StyledPanel);
    }
    SizeLabel = new QLabel(this);
    LockPreview = new QCheckBox("Lock preview", this);
    ApplyButton = new QPushButton("Apply", this);
    OkButton = new QPushButton("OK", this);
    CancelButton = new QPushButton("Cancel", this);
    OkButton->setDefault(true);
    // accept is virtual, so this reaches the form's own version, which copies the settings back.
    // Cancel goes to reject and copies nothing.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Apply calls the preview directly and so works while the preview is locked.
    connect(ApplyButton, &QPushButton::clicked, this, &TIEPreviewsForm::UpdatePreview);
    // Settings changed under the lock have not been previewed yet, so unlocking catches up at
    // once.
    connect(LockPreview, &QCheckBox::toggled, this, [this](bool locked) {
        if (!locked) UpdatePreview();
    });
    // Each tab stands for another file format, so changing tabs makes the shown preview out of
    // date. Going through SettingChanged respects the lock.
    connect(PageTabs, &QTabWidget::currentChanged, this, [this](int) { SettingChanged(); });

    auto* pictures = new QGridLayout;
    pictures->addWidget(new QLabel("Original", this), 0, 0, Qt::AlignHCenter);
    pictures->addWidget(new QLabel("Preview", this), 0, 1, Qt::AlignHCenter);
    pictures->addWidget(Original, 1, 0);
    pictures->addWidget(Preview, 1, 1);
    pictures->addWidget(SizeLabel, 2, 0, 1, 2, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LockPreview);
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageTabs);
    layout->addLayout(pictures, 1);
    layout->addLayout(buttons);
}

TIEPreviewsForm::~TIEPreviewsForm() = default;

// Keeps a pointer to the component's parameters, so io must live until the dialog is closed.
void TIEPreviewsForm::Setup(TImvoraIO& io, uint16_t pages) {
    Pages = pages;
    LockPreview->setChecked((io.PreviewsParams & PreviewsParamBit(ioppDefaultLockPreview)) != 0);
    ApplyButton->setVisible((io.PreviewsParams & PreviewsParamBit(ioppApplyButton)) != 0);
    Params = &io.Params();
    fWorking->Assign(*Params);
    // Must be set before BuildPages, which passes it on to decide which rows are hidden.
    SimplifiedParamsDialogs = io.SimplifiedParamsDialogs();
    DitherMethod = io.DitherMethod();
    // The dialog's texts in the component's font; later changes to it do not reach the dialog.
    setFont(QFontOf(io.PreviewFont()));
    // The preview works on a part of the picture at its own size, so that what the settings
    // do to the pixels shows as it will in the file.
    if (TIEBitmap* picture = io.IEBitmap(); picture != nullptr && picture->Width() > 0 && picture->Height() > 0) {
        // Takes at most 256 x 256 pixels from the middle: a 1000 x 600 picture is cut from (372,
        // 172). A smaller side is taken whole, with offset 0.
        const int32_t w = std::min(picture->Width(), kSampleSide), h = std::min(picture->Height(), kSampleSide);
        fSample.Allocate(w, h, picture->PixelFormat());
        picture->CopyRectTo(&fSample, (picture->Width() - w) / 2, (picture->Height() - h) / 2, 0, 0, w, h);
        // How many times larger the picture is than the sample: 1000 x 600 over 256 x 256 gives
        // about 9.16. The cast comes before the product so that large pictures do not overflow 32
        // bits.
        fSampleShare = static_cast<double>(picture->Width()) * picture->Height() / (static_cast<double>(w) * h);
    }
    const QPixmap target = QPixmap::fromImage(ImageOf(fSample));
    Original->setPixmap(target);
    // With the preview locked from the start, the picture itself stands here until Apply is
    // pressed or the lock is removed.
    Preview->setPixmap(target);
    SizeLabel->clear();
    // The pages come before the first preview, which takes its file format from the current tab.
    BuildPages(pages);
    if (!LockPreview->isChecked()) UpdatePreview();
}

void TIEPreviewsForm::BuildPages(uint16_t pages) {
    // Adding the first tab makes it current and would signal before fPageOfTab has its entry. The
    // signals stay blocked until the controls show their values.
    const QSignalBlocker quiet(PageTabs);
    while (PageTabs->count() > 0) delete PageTabs->widget(0);
    // These lists hold pointers to the controls just deleted, so they are emptied before anything
    // can use them.
    fSettings.clear();
    fPageOfTab.clear();
    fShows.clear();
    for (const TPageInfo& info : kPages) {
        if ((pages & info.Page) == 0) continue;
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        TPageBuilder builder(*form, info.Page, SimplifiedParamsDialogs, *fWorking, fSettings, fShows,
                             [this] { SettingChanged(); });
        BuildPage(info.Page, builder);
        PageTabs->addTab(page, info.Title);
        // Kept in step with the tabs: entry n is the page of tab n. With only JPEG and PNG
        // requested, tab 1 is PNG, although PNG is sixth in kPages.
        fPageOfTab.push_back(info.Page);
    }
    ShowSettings();
}

// Setting a check or number box emits its change signal, which ends in SettingChanged. fShowing
// holds that back, or filling the controls would run a preview for one after another.
void TIEPreviewsForm::ShowSettings() {
    fShowing = true;
    for (const std::function<void()>& show : fShows) show();
    fShowing = false;
}

void TIEPreviewsForm::SettingChanged() {
    if (!fShowing && !LockPreview->isChecked()) UpdatePreview();
}

// Bits without a page in the table are ignored; one known bit is enough. The installed function
// asks this first, so that no dialog without tabs opens.
bool TIEPreviewsForm::AcceptsPages(uint16_t pages) const {
    for (const TPageInfo& p : kPages)
        if ((pages & p.Page) != 0) return true;
    return false;
}

void TIEPreviewsForm::UpdatePreview() {
    const int tab = PageTabs->currentIndex();
    // There is no current tab when no page was built, and no sample when the component had no
    // picture. Both leave the display as it is.
    if (tab < 0 || tab >= static_cast<int>(fPageOfTab.size()) || fSample.Width() == 0) return;
    const TPageInfo* info = PageInfo(fPageOfTab[static_cast<size_t>(tab)]);
    // Counts attempts, including those that fail below.
    ++PreviewCount;
    TMemoryStream file;
    TIEBitmap back;
    const bool ok = SaveAndReadBack(info->FileType, fSample, *fWorking, file, back);
    if (!ok) {
        // A QLabel holds either a text or a pixmap, so the message replaces the last preview and
        // the next good one replaces the message.
        Preview->setText("No preview with these settings");
        SizeLabel->clear();
        return;
    }
    Preview->setPixmap(QPixmap::fromImage(ImageOf(back)));
    // Scales the size of the sample's file by the share of pixels: 10000 bytes at 9.155 show as
    // "89.4 KB". It is only an estimate, because headers are scaled too and the rest of the
    // picture may compress differently.
    SizeLabel->setText("Estimated file size: " + SizeText(static_cast<double>(file.Size()) * fSampleShare));
}

void TIEPreviewsForm::accept() {
    // Only the settings of the pages shown go back, and only now.
    if (Params != nullptr)
        for (const TSetting& s : fSettings) s.Copy(*fWorking, *Params);
    QDialog::accept();
}

// Registers the function that runs the dialog. It answers false both for a cancelled dialog and
// for a request without known pages, and true only after the settings were copied back.
void InstallPreviewsDialog() {
    SetPreviewsDialog([](TImvoraIO& io, uint16_t pages) {
        TIEPreviewsForm form;
        if (!form.AcceptsPages(pages)) return false;
        form.Setup(io, pages);
        // The handler runs after Setup, so it finds the finished pages and can adjust them before
        // the dialog opens.
        if (io.OnIOPreview) io.OnIOPreview(&io, &form);
        const bool ok = form.exec() == QDialog::Accepted;
        // The preview goes with the dialog; the picture stays the component's.
        form.Original->clear();
        form.Preview->clear();
        return ok;
    });
}
