// The scanner layer's source dialog: lists the devices and answers the chosen name, or an
// empty name when the user cancels.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TIESourceForm : public QDialog {
    Q_OBJECT
public:
    explicit TIESourceForm(const std::vector<std::string>& sources, QWidget* parent = nullptr);
    std::string ChosenName() const;

    QListWidget* Sources;
    QPushButton* SelectButton;
    QPushButton* CancelButton;
};

// Shows the dialog modally; the chosen name, empty when cancelled.
std::string ChooseAcquireSource(const std::vector<std::string>& sources);
