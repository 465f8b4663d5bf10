/*
 * Plays the user's part in dialogs by taking prepared answers from a queue. The answer, choose and
 * cancel methods append to fScript; each dialog call first records what it was asked in fShown,
 * then has Take remove the front answer, and copies that into the caller's variables. Answers must
 * therefore be queued in the order in which the dialogs will open. A dialog with no answer, or
 * with one of another kind in front, ends in an EUnscriptedDialog exception.
 */
#include "platform/scripted_ui.h"

#include <algorithm>
#include <string>

namespace {
const char* KindName(TDialogKind kind) {
    switch (kind) {
    case TDialogKind::Message: return "message box";
    case TDialogKind::Values: return "value query";
    case TDialogKind::OpenFile: return "open dialog";
    case TDialogKind::SaveFile: return "save dialog";
    case TDialogKind::Color: return "colour dialog";
    case TDialogKind::Font: return "font dialog";
    case TDialogKind::Folder: return "folder dialog";
    }
    // Reached only by a value that is none of the enumerators.
    return "dialog";
}
// Boxes show their buttons in the order of TMsgDlgBtn, and the first is the default.
TMsgDlgBtn FirstButton(TMsgDlgButtons buttons) {
    for (int b = mbYes; b <= mbYesToAll; ++b)
        if (buttons.Contains(static_cast<TMsgDlgBtn>(b))) return static_cast<TMsgDlgBtn>(b);
    // An empty set still gets a default button to record.
    return mbOK;
}
}  // namespace

void TScriptedUserInterface::Script(TScriptedAnswer answer) { fScript.push_back(std::move(answer)); }

void TScriptedUserInterface::Answer(TModalResult result) {
    TScriptedAnswer a;
    a.Kind = TDialogKind::Message;
    a.Result = result;
    Script(std::move(a));
}

// Result keeps its initial value here, and QueryValues applies the numbers only if that is mrOk. A
// choiceIndex of -2 leaves the query's own choice alone.
void TScriptedUserInterface::AnswerValues(std::vector<double> values, int32_t choiceIndex) {
    TScriptedAnswer a;
    a.Kind = TDialogKind::Values;
    a.Values = std::move(values);
    a.ChoiceIndex = choiceIndex;
    Script(std::move(a));
}

void TScriptedUserInterface::AnswerText(std::string text) {
    TScriptedAnswer a;
    a.Kind = TDialogKind::Values;
    a.Text = std::move(text);
    // The flag tells an empty text that is to be set from an answer that carries no text.
    a.SetText = true;
    Script(std::move(a));
}

void TScriptedUserInterface::CancelQuery() {
    TScriptedAnswer a;
    a.Kind = TDialogKind::Values;
    a.Result = mrCancel;
    Script(std::move(a));
}

// The kind must be that of the dialog that will open, since Take compares the two. An empty list
// has the same effect as cancelling, and a filterIndex of 0 or less leaves the dialog's filter as
// it is.
void TScriptedUserInterface::ChooseFiles(TDialogKind kind, std::vector<std::string> files, int32_t filterIndex) {
    TScriptedAnswer a;
    a.Kind = kind;
    a.Files = std::move(files);
    a.FilterIndex = filterIndex;
    Script(std::move(a));
}

void TScriptedUserInterface::CancelFileDialog(TDialogKind kind) {
    TScriptedAnswer a;
    a.Kind = kind;
    a.Result = mrCancel;
    Script(std::move(a));
}

void TScriptedUserInterface::ChooseColor(uint32_t color) {
    TScriptedAnswer a;
    a.Kind = TDialogKind::Color;
    a.Color = color;
    Script(std::move(a));
}

void TScriptedUserInterface::CancelColorDialog() {
    TScriptedAnswer a;
    a.Kind = TDialogKind::Color;
    a.Result = mrCancel;
    Script(std::move(a));
}

// A size of 0 or less leaves the caller's size unchanged.
void TScriptedUserInterface::ChooseFont(std::string name, TFontStyles style, int32_t size) {
    TScriptedAnswer a;
    a.Kind = TDialogKind::Font;
    a.FontName = std::move(name);
    a.FontStyle = style;
    a.FontSize = size;
    Script(std::move(a));
}

void TScriptedUserInterface::CancelFontDialog() {
    TScriptedAnswer a;
    a.Kind = TDialogKind::Font;
    a.Result = mrCancel;
    Script(std::move(a));
}

// Includes a message that had no answer, because MessageDlg records it before calling Take.
std::vector<std::string> TScriptedUserInterface::MessageTexts() const {
    std::vector<std::string> texts;
    for (const TShownDialog& d : fShown)
        if (d.Kind == TDialogKind::Message) texts.push_back(d.Text);
    return texts;
}

// Hands out the front answer only if its kind fits. On a mismatch that answer stays in the queue,
// so a later dialog of the right kind can still take it.
TScriptedAnswer TScriptedUserInterface::Take(TDialogKind kind, const std::string& description) {
    if (fScript.empty() || fScript.front().Kind != kind) {
        std::string what = std::string("Unscripted ") + KindName(kind) + ": " + description;
        if (!fScript.empty()) what += std::string(" (the script expected a ") + KindName(fScript.front().Kind) + ")";
        // The text is stored and reported before the throw, so the failure stays on record even if
        // the calling code catches the exception.
        fUnscripted.push_back(what);
        if (OnUnscripted) OnUnscripted(what);
        throw EUnscriptedDialog(what);
    }
    TScriptedAnswer answer = std::move(fScript.front());
    fScript.pop_front();
    return answer;
}

TModalResult TScriptedUserInterface::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                                const std::string& caption) {
    TShownDialog shown;
    shown.Kind = TDialogKind::Message;
    shown.Caption = caption;
    shown.Text = text;
    shown.Type = type;
    shown.Buttons = buttons;
    shown.DefaultButton = FirstButton(buttons);
    // Recorded before Take, which may throw, so that an unanswered box is listed too.
    fShown.push_back(shown);
    return Take(TDialogKind::Message, "\"" + text + "\"").Result;
}

TModalResult TScriptedUserInterface::MessageDlgDefault(const std::string& text, TMsgDlgType type,
                                                       TMsgDlgButtons buttons, TMsgDlgBtn defaultButton) {
    const TModalResult result = MessageDlg(text, type, buttons);
    // MessageDlg has just recorded the box with its first button as default, so the last entry is
    // the one to correct. A default that is not among the buttons is ignored.
    if (buttons.Contains(defaultButton)) fShown.back().DefaultButton = defaultButton;
    return result;
}

// The callback argument is not called: a scripted answer goes into the query without passing
// through it.
bool TScriptedUserInterface::QueryValues(TValueQuery& query, const std::function<bool(TValueQuery&)>&) {
    TShownDialog shown;
    shown.Kind = TDialogKind::Values;
    shown.Caption = query.Caption;
    shown.Text = query.Form;
    // This copy is taken before the answer is applied, so fShown holds the values the query opened
    // with.
    shown.Query = query;
    fShown.push_back(shown);
    TScriptedAnswer answer = Take(TDialogKind::Values, query.Form + " \"" + query.Caption + "\"");
    if (answer.Result != mrOk) return false;
    // Surplus answers are dropped and fields without one keep their value: three answers for two
    // fields set two, one answer sets only the first.
    const size_t n = std::min(answer.Values.size(), query.Values.size());
    for (size_t i = 0; i < n; ++i) query.Values[i].Value = answer.Values[i];
    if (answer.ChoiceIndex != -2) query.ChoiceIndex = answer.ChoiceIndex;
    if (answer.SetText) query.Text = answer.Text;
    // Runs last, so it sees the scripted values, choice and text and can override them.
    if (answer.Edit) answer.Edit(query);
    return true;
}

bool TScriptedUserInterface::FileDialog(TDialogKind kind, TFileDialog& dialog) {
    TShownDialog shown;
    shown.Kind = kind;
    shown.Caption = dialog.Title;
    shown.File = dialog;
    fShown.push_back(shown);
    TScriptedAnswer answer = Take(kind, "\"" + dialog.Title + "\" filter \"" + dialog.Filter + "\"");
    // The check for an empty list also protects front() below, which needs at least one file.
    if (answer.Result != mrOk || answer.Files.empty()) return false;
    dialog.Files = answer.Files;
    // A dialog for a single file keeps only the first of several scripted ones.
    if (!dialog.AllowMultiSelect) dialog.Files.resize(1);
    dialog.FileName = dialog.Files.front();
    if (answer.FilterIndex > 0) dialog.FilterIndex = answer.FilterIndex;
    return true;
}

bool TScriptedUserInterface::OpenFileDialog(TFileDialog& dialog) { return FileDialog(TDialogKind::OpenFile, dialog); }

bool TScriptedUserInterface::SaveFileDialog(TFileDialog& dialog) { return FileDialog(TDialogKind::SaveFile, dialog); }

// Borrows the file dialog's path: the folder goes in as FileName and the first scripted entry
// comes back. On cancel, folder keeps its value.
bool TScriptedUserInterface::FolderDialog(std::string& folder, const std::string& caption) {
    TFileDialog dialog;
    dialog.Title = caption;
    dialog.FileName = folder;
    if (!FileDialog(TDialogKind::Folder, dialog)) return false;
    folder = dialog.FileName;
    return true;
}

bool TScriptedUserInterface::ColorDialog(uint32_t& color) {
    TShownDialog shown;
    shown.Kind = TDialogKind::Color;
    // The record holds the colour the dialog opened with, not the one chosen.
    shown.Color = color;
    fShown.push_back(shown);
    const TScriptedAnswer answer = Take(TDialogKind::Color, "opened with " + std::to_string(color));
    if (answer.Result != mrOk) return false;
    color = answer.Color;
    return true;
}

// The size pointer may be null when the caller has no use for a size; name and style are replaced
// together once the answer is mrOk.
bool TScriptedUserInterface::FontDialog(std::string& name, TFontStyles& style, int32_t* size) {
    TShownDialog shown;
    shown.Kind = TDialogKind::Font;
    shown.FontName = name;
    shown.FontStyle = style;
    if (size) shown.FontSize = *size;
    fShown.push_back(shown);
    TScriptedAnswer answer = Take(TDialogKind::Font, "opened with \"" + name + "\"");
    if (answer.Result != mrOk) return false;
    name = std::move(answer.FontName);
    style = answer.FontStyle;
    if (size && answer.FontSize > 0) *size = answer.FontSize;
    return true;
}
