// "Choose directory :": the modal folder chooser. A tree of the file system from its root
// (there are no drive letters to pick), the current folder above it, a field where a folder
// can also be typed, "Ok" and "Cancel".
// The program answers every folder question of its windows with it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTreeView;
class QWidget;

class Tchoosedirectoryform : public QDialog {
    Q_OBJECT
public:
    explicit Tchoosedirectoryform(QWidget* parent = nullptr);

    QLabel* Label1;
    // The current folder as text: typing a folder and pressing Enter opens it in the tree,
    // and "Ok" takes a typed folder.
    QLineEdit* Edit_Folder;
    QTreeView* DirectoryListBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    // The folder chosen, without a trailing separator.
    std::string Directory() const { return fDirectory; }
    // Opens the list at folder when it exists; else it stays at its default, the home folder.
    void SetDirectory(const std::string& folder);

private:
    void OpenCurrent();
    // The typed folder opened in the tree; false, after saying why, when it is no folder.
    bool TakeTypedFolder();
    void KeepShownFolderInView(const QModelIndex& changed);
    QFileSystemModel* fModel;
    std::string fDirectory;
    std::string fShownFolder;  // the folder asked for, kept in view while the tree is read
    bool fScrollQueued = false;
};

extern QPointer<Tchoosedirectoryform> choosedirectoryform;

// The folder question through the chooser: caption as its title, starting at folder when
// it exists; true on "Ok" with the folder chosen.
bool ChooseDirectory(QWidget* parent, std::string& folder, const std::string& caption);
