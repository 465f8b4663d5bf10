/*
 * Routes the program's dialog calls to one installed interface object, owned here and shared by
 * the whole process. One must be set before the first dialog, or UserInterface throws.
 */
#include "platform/ui.h"

#include "platform/exception.h"

namespace {
std::unique_ptr<TUserInterface>& Installed() {
    static std::unique_ptr<TUserInterface> ui;
    return ui;
}
}  // namespace

TUserInterface& UserInterface() {
    if (!Installed()) throw ENotAvailable("No user interface is installed to ask the user");
    return *Installed();
}

std::unique_ptr<TUserInterface> SetUserInterface(std::unique_ptr<TUserInterface> ui) {
    // After the swap ui holds the previous interface, so the caller receives its ownership and can
    // put it back later; passing null uninstalls.
    std::swap(Installed(), ui);
    return ui;
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    return UserInterface().MessageDlg(text, type, buttons);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton) {
    return UserInterface().MessageDlgDefault(text, type, buttons, defaultButton);
}

void ShowMessage(const std::string& text) { UserInterface().MessageDlg(text, mtCustom, {mbOK}); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    TValueQuery query;
    query.Form = "InputQuery";
    query.Caption = caption;
    query.HasText = true;
    query.TextPrompt = prompt;
    query.Text = value;
    // On cancel value keeps its old text, since the answer is copied only after acceptance.
    if (!UserInterface().QueryValues(query)) return false;
    value = query.Text;
    return true;
}
