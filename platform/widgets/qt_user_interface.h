// The user-interface seam shown with Qt dialogs. The program installs it at start-up:
// SetUserInterface(std::make_unique<TQtUserInterface>()).
#pragma once

#include <functional>
#include <string>

#include "platform/ui.h"

class QWidget;

// The program's own folder chooser, when it installs one; else Qt's folder dialog answers.
extern std::function<bool(QWidget* parent, std::string& folder, const std::string& caption)> FolderChooser;

class TQtUserInterface : public TUserInterface {
public:
    // Dialogs are centred on parent (the main window once it exists; nullptr: the screen).
    explicit TQtUserInterface(QWidget* parent = nullptr) : fParent(parent) {}
    void SetParent(QWidget* parent) { fParent = parent; }

    TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            const std::string& caption = {}) override;
    TModalResult MessageDlgDefault(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                   TMsgDlgBtn defaultButton) override;
    bool QueryValues(TValueQuery& query, const std::function<bool(TValueQuery&)>& showForm = {}) override;
    bool OpenFileDialog(TFileDialog& dialog) override;
    bool SaveFileDialog(TFileDialog& dialog) override;
    bool FolderDialog(std::string& folder, const std::string& caption) override;
    bool ColorDialog(uint32_t& color) override;
    bool FontDialog(std::string& name, TFontStyles& style, int32_t* size = nullptr) override;

private:
    TModalResult ShowBox(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, const std::string& caption,
                         const TMsgDlgBtn* defaultButton);
    // The window the next dialog shows above: the active one of ours, else the main window.
    QWidget* Parent() const;
    QWidget* fParent;
};
