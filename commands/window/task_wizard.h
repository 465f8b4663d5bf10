// The Task wizard: a small modal window that explains one of five common jobs and, on
// "Do Task", sets the editor up for it.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The instructions of a task (0..4), line by line, with the empty lines and the closing
// lines; empty for any other task.
std::vector<std::string> TaskWizardMemoLines(int32_t task);
// The title of a task; task 4 keeps the design text.
std::string TaskWizardTitle(int32_t task);
// The options of task 0 and 1; none for the others.
std::vector<std::string> TaskWizardOptions(int32_t task);
// The illustration of a task in the wizards folder.
std::string TaskWizardIllustration(int32_t task);

class TTaskWizardForm : public QDialog {
    Q_OBJECT
public:
    explicit TTaskWizardForm(QWidget* parent);

    QLabel* Label1;
    QLabel* Label_TaskTitle;
    QWidget* Panel_options;
    QGroupBox* RadioGroup_Recolor;
    QGroupBox* RadioGroup_Redeye;
    QPlainTextEdit* Memo1;
    QLabel* ImvoraView1;
    QPushButton* BtnOk;
    QPushButton* btncancel;

    uint8_t Task = 0;
    // The chosen item of the task's option group (0 when the task has none).
    int32_t OptionIndex() const;
    void SetOptionIndex(int32_t index);

    void FormShow();
    void BtnOkClick();
    void btncancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* fRecolor;
    QButtonGroup* fRedeye;
};
