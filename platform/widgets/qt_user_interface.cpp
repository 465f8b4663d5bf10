#include "platform/widgets/qt_user_interface.h"

TModalResult TQtUserInterface::MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons, const std::string&) {
    return mrCancel;
}
bool TQtUserInterface::QueryValues(TValueQuery& query, const std::function<bool(TValueQuery&)>& showForm) {
    return showForm ? showForm(query) : false;
}
bool TQtUserInterface::OpenFileDialog(TFileDialog&) { return false; }
bool TQtUserInterface::SaveFileDialog(TFileDialog&) { return false; }
