// "Objects Repository": the objects gathered during the run shown as 80 x 80 thumbnails,
// with the commands that make one current, promote them to layers, resize, delete, import
// and save or load collections. The work is done by the repository's engine routines; the
// window gathers the selection and shows the results.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <cstdint>
#include <vector>

#include "platform/ui.h"

class QListWidget;
class QPushButton;
class TMainWindowHub;

class TObjectsform : public QDialog {
    Q_OBJECT
public:
    explicit TObjectsform(TMainWindowHub* owner);

    QListWidget* ListView1;
    // The thumbnails, index i for object i.
    std::vector<QImage> ImageList1;
    QPushButton* SpeedButton1;  // "Set as Current"
    QPushButton* SpeedButton5;  // "Promote to Layer"
    QPushButton* SpeedButton4;  // "Resize.."
    QPushButton* SpeedButton3;  // "Delete object"
    QPushButton* SpeedButton6;  // "Import Image(s).."
    QPushButton* SpeedButton7;  // "Import Clipart(s).."
    QPushButton* SpeedButton8;  // "Import 32bits"
    QPushButton* BtnLoadCollection;
    QPushButton* BtnSaveCollection;
    QPushButton* Button3;       // "Export ..": the selected objects as a collection
    QPushButton* SpeedButton2;  // "Clear All"
    TFileDialog OpenDialog1, SaveDialog1;

    void RefreshObjectList();
    void UpdateObjectButtons();
    // The selected items' indices in list order.
    std::vector<int32_t> SelectedObjects() const;

    void FormCreate();
    void FormShow();
    void SpeedButton1Click();
    void SpeedButton5Click();
    void SpeedButton4Click();
    void SpeedButton3Click();
    void SpeedButton2Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void BtnLoadCollectionClick();
    void BtnSaveCollectionClick();
    void Button3Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Makes the object at index the current object; false when its stream holds no picture.
    bool MakeCurrent(int32_t index);
    TMainWindowHub* fOwner;
};

// The one repository window, nil while none is open.
extern QPointer<TObjectsform> Objectsform;

extern const char kDeleteSelectedObjectsText[];  // "Are you sure you want to delete selected objects ?"
extern const char kDeleteAllObjectsText[];       // "Are you sure you want to delete All objects ?"
