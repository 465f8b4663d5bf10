#include "platform/widgets/qt_user_interface.h"
#include "platform/widgets/save_dialog_advanced.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QIntValidator>
#include <QListView>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

struct TButtonInfo {
    TMsgDlgBtn button;
    const char* text;
    QMessageBox::ButtonRole role;
    TModalResult result;
};

// The VCL's buttons in its order, with its captions.
constexpr TButtonInfo kButtons[] = {
    {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
    {mbNo, "&No", QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
    {mbAbort, "&Abort", QMessageBox::RejectRole, mrAbort},
    {mbRetry, "&Retry", QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, "&Ignore", QMessageBox::AcceptRole, mrIgnore},
    {mbAll, "&All", QMessageBox::YesRole, mrAll},
    {mbNoToAll, "N&o to All", QMessageBox::NoRole, mrNoToAll},
    {mbYesToAll, "Yes to &All", QMessageBox::YesRole, mrYesToAll},
};

const char* StandardCaption(TMsgDlgType type) {
    switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    default: return nullptr;  // the application's title
    }
}

// The width a dialog needs for its whole title: the window manager draws the title between
// its icon and its buttons, so a short message or form must not make the window narrower.
int TitleBarWidth(const QWidget& dialog) { return dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 120; }

// "Pictures|*.jpg;*.png|All|*.*" as Qt's "Pictures (*.jpg *.png);;All (*.*)" entries.
QStringList QtFilters(const std::string& filter) {
    QStringList parts = Q(filter).split('|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        entries << parts[i] + " (" + patterns + ")";
    }
    return entries;
}

TSaveDialogAdvancedHandler& AdvancedHandler() {
    static TSaveDialogAdvancedHandler handler;
    return handler;
}

// The name in a save dialog as a full path; a name without an extension takes the first
// one of the chosen file type ("JPEG (JPG) (*.jpg)" gives ".jpg").
QString NameInDialog(const QFileDialog& box) {
    const auto* edit = box.findChild<QLineEdit*>("fileNameEdit");
    QString name = edit ? edit->text().trimmed() : QString();
    if (name.isEmpty() && !box.selectedFiles().isEmpty()) name = box.selectedFiles().front();
    if (name.isEmpty()) return {};
    QFileInfo info(name);
    if (info.isRelative()) info.setFile(box.directory(), name);
    QString path = info.absoluteFilePath();
    if (info.suffix().isEmpty()) {
        const QString filter = box.selectedNameFilter();
        const qsizetype star = filter.indexOf("*.");
        if (star >= 0) {
            qsizetype end = star + 2;
            while (end < filter.size() && filter[end].isLetterOrNumber()) ++end;
            path += filter.mid(star + 1, end - star - 1);
        }
    }
    return path;
}

// "Advanced.." on a row of its own under the file type.
void AddAdvancedButton(QFileDialog& box, const TSaveDialogAdvancedHandler& advanced) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    auto* button = new QPushButton("Advanced..", &box);
    button->setObjectName("AdvancedButton");
    button->setAutoDefault(false);  // Enter still saves the name in the field
    grid->addWidget(button, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignLeft);
    QObject::connect(button, &QPushButton::clicked, &box, [&box, advanced] {
        const QString name = NameInDialog(box);
        if (!name.isEmpty()) advanced(name.toStdString());
    });
}

bool RunFileDialog(QWidget* parent, TFileDialog& dialog, bool save) {
    QFileDialog box(parent, Q(dialog.Title));
    // A desktop's own dialog has no room for a button of ours: Qt's is used then.
    const TSaveDialogAdvancedHandler advanced = save ? AdvancedHandler() : nullptr;
    if (advanced) box.setOption(QFileDialog::DontUseNativeDialog, true);
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(save ? QFileDialog::AnyFile
                         : (dialog.AllowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    if (!save || !dialog.OverwritePrompt) box.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = QtFilters(dialog.Filter);
    if (!filters.isEmpty()) {
        box.setNameFilters(filters);
        const qsizetype index = std::clamp<qsizetype>(dialog.FilterIndex, 1, filters.size()) - 1;
        box.selectNameFilter(filters[index]);
    }
    if (!dialog.InitialDir.empty()) box.setDirectory(Q(dialog.InitialDir));
    QString ext = Q(dialog.DefaultExt);
    if (ext.startsWith('.')) ext.remove(0, 1);
    if (!ext.isEmpty()) box.setDefaultSuffix(ext);
    if (!dialog.FileName.empty()) box.selectFile(Q(dialog.FileName));
    if (advanced) AddAdvancedButton(box, advanced);
    if (box.exec() != QDialog::Accepted) return false;
    const QStringList chosen = box.selectedFiles();
    if (chosen.isEmpty()) return false;
    dialog.Files.clear();
    for (const QString& f : chosen) dialog.Files.push_back(f.toStdString());
    dialog.FileName = dialog.Files.front();
    const qsizetype index = filters.indexOf(box.selectedNameFilter());
    if (index >= 0) dialog.FilterIndex = static_cast<int32_t>(index + 1);
    return true;
}

}  // namespace

void SetSaveDialogAdvanced(TSaveDialogAdvancedHandler handler) { AdvancedHandler() = std::move(handler); }

namespace {

// A window manager keeps windows that stay on top above every other, transient or not: a
// box raised from one stays on top too, or it would open unseen behind it.
void KeepAboveParent(QWidget& box) {
    if (QWidget* parent = box.parentWidget(); parent && (parent->window()->windowFlags() & Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
}

}  // namespace

QWidget* TQtUserInterface::Parent() const {
    // A question raised from a window of ours that stays on top (a non-modal dialog, the
    // browser) shows above it, not behind it with the main window.
    if (!fParent) return nullptr;
    QWidget* active = QApplication::activeModalWidget();
    if (!active) active = QApplication::activeWindow();
    // Popup is a window type, not a flag: its bits are shared by dialogs and tool windows.
    if (active && active != fParent && active->isVisible() && active->windowType() != Qt::Popup) return active;
    // A frameless window the window manager did not activate: the visible one of ours that
    // stays on top.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint) &&
            (type == Qt::Window || type == Qt::Dialog))
            return w;
    }
    return fParent;
}

TModalResult TQtUserInterface::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                          const std::string& caption) {
    return ShowBox(text, type, buttons, caption, nullptr);
}

TModalResult TQtUserInterface::MessageDlgDefault(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                                 TMsgDlgBtn defaultButton) {
    return ShowBox(text, type, buttons, {}, &defaultButton);
}

TModalResult TQtUserInterface::ShowBox(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                       const std::string& caption, const TMsgDlgBtn* defaultButton) {
    QMessageBox box(Parent());
    KeepAboveParent(box);
    QString title = caption.empty() ? QString() : Q(caption);
    if (title.isEmpty()) title = StandardCaption(type) ? QString(StandardCaption(type)) : QApplication::applicationName();
    box.setWindowTitle(title);
    // Messages carry names and titles the person typed: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(Q(text));
    switch (type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    std::vector<std::pair<QAbstractButton*, TModalResult>> made;
    for (const TButtonInfo& b : kButtons) {
        if (!buttons.Contains(b.button)) continue;
        QPushButton* button = box.addButton(QString(b.text), b.role);
        made.emplace_back(button, b.result);
        if (defaultButton ? b.button == *defaultButton : made.size() == 1) box.setDefaultButton(button);
    }
    if (made.empty()) made.emplace_back(box.addButton(QString("OK"), QMessageBox::AcceptRole), mrOk);
    // Closing the box without a button counts as Cancel, or No, or the only button.
    TModalResult escape = mrCancel;
    if (!buttons.Contains(mbCancel)) escape = buttons.Contains(mbNo) ? mrNo : (made.size() == 1 ? made.front().second : mrCancel);
    for (auto& [button, result] : made)
        if (result == escape) box.setEscapeButton(button);
    // The box sizes itself from its layout when shown: a row as wide as the title keeps a
    // short message's title whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(TitleBarWidth(box), 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    box.exec();
    for (auto& [button, result] : made)
        if (box.clickedButton() == button) return result;
    return escape;
}

bool TQtUserInterface::QueryValues(TValueQuery& query, const std::function<bool(TValueQuery&)>& showForm) {
    if (showForm) return showForm(query);
    QDialog dialog(Parent());
    KeepAboveParent(dialog);
    dialog.setWindowTitle(Q(query.Caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    std::vector<QDoubleSpinBox*> spins;
    for (const TQueryValue& v : query.Values) {
        auto* spin = new QDoubleSpinBox(&dialog);
        // Whole steps show whole numbers; finer steps get the decimals they need.
        int decimals = 0;
        for (double step = v.Increment; decimals < 6 && std::fabs(step - std::round(step)) > 1e-9; step *= 10) ++decimals;
        spin->setDecimals(decimals);
        spin->setRange(v.MinValue, v.MaxValue);
        spin->setSingleStep(v.Increment);
        spin->setValue(v.Value);
        form->addRow(Q(v.Prompt), spin);
        spins.push_back(spin);
    }
    QComboBox* choice = nullptr;
    if (!query.Choices.empty()) {
        choice = new QComboBox(&dialog);
        for (const std::string& c : query.Choices) choice->addItem(Q(c));
        choice->setCurrentIndex(query.ChoiceIndex);
        form->addRow(choice);
    }
    QLineEdit* edit = nullptr;
    if (query.HasText) {
        edit = new QLineEdit(Q(query.Text), &dialog);
        form->addRow(Q(query.TextPrompt), edit);
    }
    // The title bar shows the whole question: a short form would cut it off.
    dialog.setMinimumWidth(TitleBarWidth(dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // A number outside the range (or no number) is refused with its range, not taken as the
    // nearest end or the last good value without a word.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        for (size_t i = 0; i < spins.size(); ++i) {
            QDoubleSpinBox* spin = spins[i];
            if (spin->hasAcceptableInput()) continue;
            const TQueryValue& v = query.Values[i];
            MessageDlg("\"" + spin->text().toStdString() + "\" is not a value from " + spin->textFromValue(v.MinValue).toStdString() +
                           " to " + spin->textFromValue(v.MaxValue).toStdString() + ".",
                       mtError, {mbOK});
            spin->setFocus();
            spin->selectAll();
            return;
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    for (size_t i = 0; i < spins.size(); ++i) query.Values[i].Value = spins[i]->value();
    if (choice) query.ChoiceIndex = choice->currentIndex();
    if (edit) query.Text = edit->text().toStdString();
    return true;
}

bool TQtUserInterface::OpenFileDialog(TFileDialog& dialog) { return RunFileDialog(Parent(), dialog, false); }

bool TQtUserInterface::SaveFileDialog(TFileDialog& dialog) { return RunFileDialog(Parent(), dialog, true); }

std::function<bool(QWidget* parent, std::string& folder, const std::string& caption)> FolderChooser;

bool TQtUserInterface::FolderDialog(std::string& folder, const std::string& caption) {
    if (FolderChooser) return FolderChooser(Parent(), folder, caption);
    const QString chosen = QFileDialog::getExistingDirectory(Parent(), Q(caption), Q(folder));
    if (chosen.isEmpty()) return false;
    folder = chosen.toStdString();
    return true;
}

bool TQtUserInterface::ColorDialog(uint32_t& color) {
    // Qt's colour dialog always shows its full set of controls.
    const QColor start(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                       static_cast<int>((color >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(start, Parent());
    if (!chosen.isValid()) return false;
    color = static_cast<uint32_t>(chosen.red()) | (static_cast<uint32_t>(chosen.green()) << 8) |
            (static_cast<uint32_t>(chosen.blue()) << 16);
    return true;
}

bool TQtUserInterface::FontDialog(std::string& name, TFontStyles& style, int32_t* size) {
    QFont start(QString::fromStdString(name));
    if (size && *size > 0) start.setPointSize(*size);
    start.setBold(style.Contains(fsBold));
    start.setItalic(style.Contains(fsItalic));
    start.setUnderline(style.Contains(fsUnderline));
    start.setStrikeOut(style.Contains(fsStrikeOut));
    QFontDialog dialog(start, Parent());
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // Without a size to choose (a text layer's size is its own height and width, its colour
    // its colour cell) the dialog offers the face and the style only: the size list is hidden.
    // Qt's dialog names none of its parts: the size box is the edit that takes whole numbers,
    // its label the one that points at it, its list the one that lists numbers.
    if (!size) {
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
            if (!qobject_cast<const QIntValidator*>(edit->validator())) continue;
            edit->hide();
            for (QLabel* label : dialog.findChildren<QLabel*>())
                if (label->buddy() == edit) label->hide();
        }
        for (QListView* list : dialog.findChildren<QListView*>()) {
            const QAbstractItemModel* model = list->model();
            bool number = false;
            if (model && model->rowCount() > 0) model->index(0, 0).data().toString().toInt(&number);
            if (number) list->hide();
        }
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const QFont chosen = dialog.selectedFont();
    name = chosen.family().toStdString();
    TFontStyles styles;
    if (chosen.bold()) styles = styles + TFontStyles{fsBold};
    if (chosen.italic()) styles = styles + TFontStyles{fsItalic};
    if (chosen.underline()) styles = styles + TFontStyles{fsUnderline};
    if (chosen.strikeOut()) styles = styles + TFontStyles{fsStrikeOut};
    style = styles;
    if (size && chosen.pointSize() > 0) *size = chosen.pointSize();
    return true;
}
