// "Redefine object": scales the current object in percent and turns it by whole degrees; the
// turn is previewed small, and OK replaces the current object.
#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;
class TBitmap;

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;
    QSpinBox* UpDown1;  // scale in percent
    QSpinBox* UpDown2;  // angle in degrees
    QWidget* Panel1;    // 86 x 77, holds the preview
    QLabel* Image1;
    QPushButton* OKBtn;

    void FormCreate();
    void UpDown2Changing(int angle);
    void OKBtnClick();
    // The picture the preview shows.
    const TBitmap& PreviewBitmap() const { return *fPreview; }

private:
    std::unique_ptr<TBitmap> fPreview;
};
