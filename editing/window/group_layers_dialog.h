// The "Group Layers" dialog: the visible layers on the left, the group on the right, buttons
// that move names between them (storing the group at once) and a preview of the chosen layer.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class TGroupLayersDlg : public QDialog {
    Q_OBJECT
public:
    explicit TGroupLayersDlg(QWidget* parent = nullptr);
    ~TGroupLayersDlg() override;

    QListWidget* SrcList;  // "Available Layers :", sorted
    QListWidget* DstList;  // "Group :"
    QPushButton* IncludeBtn;
    QPushButton* IncAllBtn;
    QPushButton* ExcludeBtn;
    QPushButton* ExAllBtn;
    QPushButton* btnOk;
    QWidget* Panel3;
    QLabel* Image1;

    void LoadGroupLists();
    void StoreGroup();
    void UpdateGroupButtons();
    void SetButtons();
    void MoveSelected(QListWidget* list, QListWidget* target);
    int GetFirstSelection(QListWidget* list) const;
    void SetItem(QListWidget* list, int index);
    void IncludeBtnClick();
    void ExcludeBtnClick();
    void IncAllBtnClick();
    void ExcAllBtnClick();
    void SrcListClick();
    void DstListClick();
    void btnOkClick();

private:
    void ShowPreview(const QString& name);
    void MoveAll(QListWidget* from, QListWidget* to);
};

// The one open dialog, nil when none is.
extern TGroupLayersDlg* GroupLayersDlg;
