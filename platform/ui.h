// The one seam through which the program asks the user something modal: message boxes,
// confirmations, value and text queries, open and save dialogs. The program installs the
// Qt implementation (platform/widgets/qt_user_interface.h) at start-up; tests install a
// scripted one (platform/scripted_ui.h) that records the exact texts and answers from a
// script, so no test ever waits on a dialog. Engine code calls only what is declared here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/font_styles.h"
#include "platform/small_set.h"

// The kinds of message box, as the VCL names them.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons of a message box.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll };

// A set of buttons: TMsgDlgButtons{mbYes, mbNo}.
using TMsgDlgButtons = TSmallSet<TMsgDlgBtn, uint16_t>;

// Modal results: which button closed a box or a form.
using TModalResult = int32_t;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

// One number of a value query: the range, the step, the start value (the answer on OK) and
// the label beside it.
struct TQueryValue {
    std::string Prompt;
    double MinValue = 0;
    double MaxValue = 0;
    double Increment = 1;
    double Value = 0;
};

// A modal query of numbers, a choice and/or a line of text. Form names the program's form
// that asks (such as "TModalform1"), so that tests can tell the queries apart; the generic
// Qt form serves queries whose caller brings no form of its own.
struct TValueQuery {
    std::string Form;
    std::string Caption;
    std::vector<TQueryValue> Values;
    std::vector<std::string> Choices;  // shown only when not empty
    int32_t ChoiceIndex = -1;          // in and out
    bool HasText = false;
    std::string TextPrompt;
    std::string Text;  // in and out
};

// The state of an open or save dialog, kept between runs by its owner like the VCL's
// dialog components: Filter is "description|*.a;*.b|description|*.c", FilterIndex counts
// from 1, Files holds every chosen file after an open with AllowMultiSelect.
struct TFileDialog {
    std::string Title;
    std::string Filter;
    int32_t FilterIndex = 1;
    std::string InitialDir;
    std::string DefaultExt;  // with or without its dot; added to a name typed without one
    std::string FileName;    // in: proposed; out: the (first) chosen file
    std::vector<std::string> Files;
    bool AllowMultiSelect = false;
    bool OverwritePrompt = false;
};

class TUserInterface {
public:
    virtual ~TUserInterface() = default;

    // A message box; caption empty means the box's standard caption. Returns the button
    // pressed (mrCancel, or mrNo when there is no Cancel, when the box is closed otherwise).
    virtual TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                    const std::string& caption = {}) = 0;
    // The same box with Enter on defaultButton instead of the first button: a question
    // whose first answer discards work puts Enter on the answer that keeps it.
    virtual TModalResult MessageDlgDefault(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                           TMsgDlgBtn defaultButton) = 0;

    // A value query. showForm, when given, shows the caller's own form with the query's
    // values and returns true on OK; the Qt seam calls it, a scripted seam answers instead.
    // Without it the Qt seam shows a generic form. True on OK, with the answers in query.
    virtual bool QueryValues(TValueQuery& query, const std::function<bool(TValueQuery&)>& showForm = {}) = 0;

    // Open and save dialogs: true when the user chose a file; dialog then holds it.
    virtual bool OpenFileDialog(TFileDialog& dialog) = 0;
    virtual bool SaveFileDialog(TFileDialog& dialog) = 0;
    // A folder browser opened on folder: true when the user chose one; folder then holds it.
    virtual bool FolderDialog(std::string& folder, const std::string& caption) = 0;

    // The colour dialog, opened with all its controls and color chosen: true on OK, with
    // the chosen colour in color (0x00BBGGRR).
    virtual bool ColorDialog(uint32_t& color) = 0;

    // The font dialog, offering a face and its style (no colour): opened on name and style,
    // true on OK with the choice in them. The size in points is offered only when size is
    // given: it opens on *size and takes the chosen one.
    virtual bool FontDialog(std::string& name, TFontStyles& style, int32_t* size = nullptr) = 0;
};

// The installed seam. Throws ENotAvailable when none is installed (an engine asked a
// question in a program that shows no dialogs).
TUserInterface& UserInterface();
// Installs a seam and returns the one it replaces.
std::unique_ptr<TUserInterface> SetUserInterface(std::unique_ptr<TUserInterface> ui);

// The VCL's shorthand forms, all through UserInterface().
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton);
void ShowMessage(const std::string& text);  // mtCustom, OK
// A line of text: true on OK, value holds the answer then and is unchanged otherwise.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
