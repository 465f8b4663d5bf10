// The user-interface seam for tests: every dialog is recorded with its exact texts, and
// its answer comes from a script of answers given in advance, in order. A dialog for which
// no answer is left, or whose kind differs from the next answer's, never blocks: it is
// reported through OnUnscripted (tests make that a failure), recorded, and then cancelled
// by throwing EUnscriptedDialog.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/ui.h"

class EUnscriptedDialog : public Exception {
public:
    using Exception::Exception;
};

enum class TDialogKind { Message, Values, OpenFile, SaveFile, Color, Font, Folder };

// One dialog as it was shown.
struct TShownDialog {
    TDialogKind Kind = TDialogKind::Message;
    std::string Caption;  // message caption, query caption or dialog title
    std::string Text;     // message text; for queries their form name
    TMsgDlgType Type = mtCustom;
    TMsgDlgButtons Buttons;
    TMsgDlgBtn DefaultButton = mbOK;  // the button Enter presses: the first one shown unless chosen
    TValueQuery Query;    // as it was asked (before the answer)
    TFileDialog File;     // as it was opened (before the answer)
    uint32_t Color = 0;   // the colour a colour dialog opened with
    std::string FontName;  // the face and style a font dialog opened with
    TFontStyles FontStyle;
    int32_t FontSize = 0;  // and the size, 0 when it offered none
};

// One scripted answer.
struct TScriptedAnswer {
    TDialogKind Kind = TDialogKind::Message;
    TModalResult Result = mrOk;  // message boxes; for the others mrOk means OK/chosen
    // Queries: the values, choice and text to answer with (values beyond the query's are
    // ignored; an empty vector keeps the start values); or a function that edits the query.
    std::vector<double> Values;
    int32_t ChoiceIndex = -2;  // -2 keeps the start choice
    std::string Text;
    bool SetText = false;
    std::function<void(TValueQuery&)> Edit;
    // File dialogs: the chosen files and filter entry (0 keeps the dialog's).
    std::vector<std::string> Files;
    int32_t FilterIndex = 0;
    // Colour dialogs: the colour chosen.
    uint32_t Color = 0;
    // Font dialogs: the face and style chosen, and the size when the dialog offers one
    // (0 keeps the size it opened with).
    std::string FontName;
    TFontStyles FontStyle;
    int32_t FontSize = 0;
};

class TScriptedUserInterface : public TUserInterface {
public:
    // The script, consumed from the front.
    void Answer(TModalResult result);  // the next message box
    void AnswerValues(std::vector<double> values, int32_t choiceIndex = -2);
    void AnswerText(std::string text);
    void CancelQuery();
    void ChooseFiles(TDialogKind kind, std::vector<std::string> files, int32_t filterIndex = 0);
    void CancelFileDialog(TDialogKind kind);
    void ChooseColor(uint32_t color);  // the next colour dialog; CancelColorDialog cancels it
    void CancelColorDialog();
    void ChooseFont(std::string name, TFontStyles style, int32_t size = 0);  // the next font dialog
    void CancelFontDialog();
    void Script(TScriptedAnswer answer);

    // Every dialog shown so far, and the answers not yet used.
    const std::vector<TShownDialog>& Shown() const { return fShown; }
    std::vector<std::string> MessageTexts() const;
    size_t PendingAnswers() const { return fScript.size(); }
    // The dialogs that had no fitting answer.
    const std::vector<std::string>& Unscripted() const { return fUnscripted; }
    std::function<void(const std::string& description)> OnUnscripted;

    TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            const std::string& caption = {}) override;
    TModalResult MessageDlgDefault(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                   TMsgDlgBtn defaultButton) override;
    bool QueryValues(TValueQuery& query, const std::function<bool(TValueQuery&)>& showForm = {}) override;
    bool OpenFileDialog(TFileDialog& dialog) override;
    bool SaveFileDialog(TFileDialog& dialog) override;
    // Answered by ChooseFiles(TDialogKind::Folder, {folder}); the folder it opened on is the shown File.FileName.
    bool FolderDialog(std::string& folder, const std::string& caption) override;
    bool ColorDialog(uint32_t& color) override;
    bool FontDialog(std::string& name, TFontStyles& style, int32_t* size = nullptr) override;

private:
    TScriptedAnswer Take(TDialogKind kind, const std::string& description);
    bool FileDialog(TDialogKind kind, TFileDialog& dialog);

    std::deque<TScriptedAnswer> fScript;
    std::vector<TShownDialog> fShown;
    std::vector<std::string> fUnscripted;
};
