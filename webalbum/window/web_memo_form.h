// The small editor in which a picture's description is written.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TWebMemoForm : public QDialog {
    Q_OBJECT
public:
    explicit TWebMemoForm(QWidget* parent = nullptr);
    QPlainTextEdit* Memo1;
    QPushButton* BtnOk;
    QPushButton* btncancel;

protected:
    // The editor keeps the width and the buttons the bottom of a resized window.
    void resizeEvent(QResizeEvent* event) override;

public slots:
    void FormCreate();
    void BtnOkClick();
    void btncancelClick();
};
