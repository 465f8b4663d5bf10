// The image dialogs the main window opens on first use: the classes it wires to its two
// callbacks (told when a dialog closes and, for most, when it is shown), the base those
// dialogs share, and the creators the dialogs' own parts install. A class whose part has not
// installed a creator yet opens as a plain stand-in with its caption.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

// Which of the two callbacks a dialog class calls.
enum class TDialogCallbacks { CloseAndShow, CloseOnly, None };

struct TWiredDialogClass {
    const char* Name;
    const char* Caption;
    TDialogCallbacks Calls;
};

// The fifteen wired classes, in the order the factory tests them.
extern const TWiredDialogClass kWiredDialogClasses[15];
// The wired class of that name, nil for any other.
const TWiredDialogClass* FindWiredDialogClass(const std::string& className);

// A dialog that frees itself when closed and tells its owner through two callback fields.
class TCallbackDialog : public QDialog {
    Q_OBJECT
public:
    TCallbackDialog(const std::string& className, TDialogCallbacks calls, QWidget* parent = nullptr);

    const std::string& ClassName() const { return fClassName; }
    TDialogCallbacks Calls() const { return fCalls; }
    // Called from the form's close, before it releases itself, and from its show.
    std::function<void(QWidget* form)> OnDialogClose;
    std::function<void(QWidget* form)> OnDialogShow;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormClose();
    std::string fClassName;
    TDialogCallbacks fCalls;
    bool fClosed = false;
};

// The creator of a dialog class; its part installs it. Without one the factory makes a
// stand-in TCallbackDialog with the class's caption.
using TDialogCreator = std::function<TCallbackDialog*(QWidget* parent)>;
void SetDialogCreator(const std::string& className, TDialogCreator creator);
// True once the class's part installed its creator.
bool HasDialogCreator(const std::string& className);

// The global references of the dialogs the shell opens itself; each clears itself when its
// dialog is freed.
extern QPointer<QWidget> Form5;
extern QPointer<QWidget> Form26;
extern QPointer<QWidget> Calendarform;
extern QPointer<QWidget> WebGalleryForm;
