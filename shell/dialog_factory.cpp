#include "shell/dialog_factory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStringList>
#include <QVBoxLayout>
#include <filesystem>
#include <map>

#include "editing/document.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/floating_area.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

const TWiredDialogClass kWiredDialogClasses[15] = {
    {"TCalendarform", "Objects Factory : Calendar , Memo objects", TDialogCallbacks::CloseAndShow},
    {"TForm17", "Insert text", TDialogCallbacks::CloseOnly},
    {"TForm20", "Regulations", TDialogCallbacks::CloseAndShow},
    {"TForm23", "Filters/Effects", TDialogCallbacks::CloseAndShow},
    {"TForm28", "Resize..", TDialogCallbacks::CloseAndShow},
    {"TForm33", "Light studio", TDialogCallbacks::CloseAndShow},
    {"TForm35", "Transformations", TDialogCallbacks::CloseAndShow},
    {"TForm5", "Save Picture to File", TDialogCallbacks::CloseOnly},
    {"TForm8", "Clone Source :", TDialogCallbacks::None},
    {"TForm9", "Transform Selection", TDialogCallbacks::CloseAndShow},
    {"TForm31", "Alpha Channel Editor", TDialogCallbacks::CloseAndShow},
    {"TForm19", "New Picture", TDialogCallbacks::CloseOnly},
    {"TForm26", "Print Picture", TDialogCallbacks::CloseAndShow},
    {"TGroupLayersDlg", "Group Layers", TDialogCallbacks::CloseAndShow},
    {"TWebGalleryForm", "Zarvo Web Album Builder v. 1.6", TDialogCallbacks::CloseAndShow},
};

// DialogClosed and DialogShown recognise a dialog by comparing it with these, so Calendarform must
// already point at the calendar dialog when it is shown, or its memo is not loaded.
QPointer<QWidget> Form5;
QPointer<QWidget> Form26;
QPointer<QWidget> Calendarform;
QPointer<QWidget> WebGalleryForm;

namespace {

// Built on first use, so a creator installed during static initialisation of another source file
// still finds a constructed map.
std::map<std::string, TDialogCreator>& Creators() {
    static std::map<std::string, TDialogCreator> creators;
    return creators;
}

// Appended to WorkDir without a separator, so WorkDir has to end with one.
constexpr char kMemoFile[] = "memo_object.txt";

}  // namespace

const TWiredDialogClass* FindWiredDialogClass(const std::string& className) {
    for (const TWiredDialogClass& c : kWiredDialogClasses)
        if (className == c.Name) return &c;
    return nullptr;
}

// An empty function removes the class's creator; a second one for the same class replaces the
// first.
void SetDialogCreator(const std::string& className, TDialogCreator creator) {
    if (creator) Creators()[className] = std::move(creator);
    else Creators().erase(className);
}

bool HasDialogCreator(const std::string& className) { return Creators().count(className) != 0; }

TCallbackDialog::TCallbackDialog(const std::string& className, TDialogCallbacks calls, QWidget* parent)
    : QDialog(parent), fClassName(className), fCalls(calls) {
    // Drops the leading letter, so "TCalendarform" is named "Calendarform"; a name of one
    // character is kept whole.
    setObjectName(QString::fromStdString(className.size() > 1 ? className.substr(1) : className));
    setAttribute(Qt::WA_DeleteOnClose);
}

// Both closeEvent and done come through here, and QDialog's own close handling can lead from one
// to the other. The flag is set before the callback, so the owner is told once even if the
// callback closes the dialog again.
void TCallbackDialog::FormClose() {
    if (fClosed) return;
    fClosed = true;
    if (fCalls != TDialogCallbacks::None && OnDialogClose) OnDialogClose(this);
}

void TCallbackDialog::closeEvent(QCloseEvent* event) {
    // Runs before the base class acts, while the dialog's child widgets can still be read by the
    // callback.
    FormClose();
    QDialog::closeEvent(event);
}

void TCallbackDialog::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TCallbackDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Lets a dialog that is shown again report its next close.
    fClosed = false;
    // Spontaneous show events come from the window system, such as a restore from minimised, and
    // are not reported as a new showing.
    if (!event->spontaneous() && fCalls == TDialogCallbacks::CloseAndShow && OnDialogShow) OnDialogShow(this);
}

QWidget* TCommandsArea::GetDialogForm(QWidget* form, const std::string& formClass) {
    if (form) return form;
    const TWiredDialogClass* wired = FindWiredDialogClass(formClass);
    TCallbackDialog* dialog = nullptr;
    if (auto creator = Creators().find(formClass); creator != Creators().end()) dialog = creator->second(Hub().Form());
    if (!dialog) {
        // The class's own form is not part of the program yet: a stand-in with its caption.
        dialog = new TCallbackDialog(formClass, wired ? wired->Calls : TDialogCallbacks::None, Hub().Form());
        if (wired) dialog->setWindowTitle(wired->Caption);
        if (formClass == "TCalendarform") {
            auto* memo = new QPlainTextEdit(dialog);
            memo->setObjectName("Memo1");
            (new QVBoxLayout(dialog))->addWidget(memo);
        }
    }
    // Owned by the window but a window of its own.
    dialog->setWindowFlag(Qt::Window, true);
    // A class outside the table gets no callbacks, so closing it leaves the caption and
    // DialogHooks alone.
    if (wired) {
        dialog->OnDialogClose = [this](QWidget* f) { DialogClosed(f); };
        dialog->OnDialogShow = [this](QWidget* f) { DialogShown(f); };
    }
    return dialog;
}

void TCommandsArea::DialogClosed(QWidget* form) {
    // Without a picture the window keeps the caption it has with none.
    if (ProjectCount > 0)
        Hub().UpdateCaption();
    else
        Hub().Form()->setWindowTitle(kMainWindowCaption);
    // A closed dialog never stays registered for texture and gradient changes.
    DialogHooks = {};
    if (form && form == Calendarform.data()) {
        if (auto* memo = form->findChild<QPlainTextEdit*>("Memo1")) {
            TextFile f;
            RewriteTextFile(f, WorkDir + kMemoFile);
            // Splitting at each newline keeps blank lines, and an empty memo is written as one
            // empty line.
            const QStringList lines = memo->toPlainText().split('\n');
            for (const QString& line : lines) f.WriteLn(line.toStdString());
            CloseTextFile(f);
        }
    }
    if (form && form == Form26.data()) Hub().UpdateCaption();
    if (ProjectCount > 0) FloatingArea().ShowStartupFloatingWindows();
}

void TCommandsArea::DialogShown(QWidget* form) {
    FloatingArea().SaveFloatingWindowPositions();
    if (form && form == Calendarform.data()) {
        auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
        const std::string file = WorkDir + kMemoFile;
        std::error_code error;
        // With no file yet, or no Memo1 in the form, the dialog opens as it was built.
        if (memo && std::filesystem::exists(file, error)) {
            TextFile f;
            OpenTextFileForRead(f, file);
            QStringList lines;
            std::string line;
            while (f.ReadLn(line)) lines << QString::fromStdString(line);
            CloseTextFile(f);
            memo->setPlainText(lines.join('\n'));
        }
    }
}
