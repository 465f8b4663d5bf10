/*
 * Lets the user pick one name from a list of sources and returns it as text. ChooseAcquireSource
 * shows a message instead of the form when the list is empty; otherwise it runs TIESourceForm
 * modally and reads ChosenName while the form still exists. An empty result stands for an empty
 * list as well as for a cancelled dialog.
 */
#include "io/dialogs/source_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui.h"

TIESourceForm::TIESourceForm(const std::vector<std::string>& sources, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Select Source");
    Sources = new QListWidget(this);
    for (const std::string& s : sources) Sources->addItem(QString::fromStdString(s));
    if (Sources->count() > 0) Sources->setCurrentRow(0);
    SelectButton = new QPushButton("Select", this);
    CancelButton = new QPushButton("Cancel", this);
    SelectButton->setDefault(true);
    // Without entries there is no current row, so Select is disabled and cannot accept the dialog
    // with an empty name.
    SelectButton->setEnabled(Sources->count() > 0);
    connect(SelectButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Sources, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SelectButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Sources, 1);
    layout->addLayout(buttons);
}

std::string TIESourceForm::ChosenName() const {
    const QListWidgetItem* item = Sources->currentItem();
    // currentItem is null when no row is current, which gives an empty name.
    return item != nullptr ? item->text().toStdString() : std::string();
}

std::string ChooseAcquireSource(const std::vector<std::string>& sources) {
    // An empty list to choose from would leave the person guessing why nothing scans.
    if (sources.empty()) {
        MessageDlg("No scanner was found. Connect a scanner and make sure its driver for SANE is installed, then try "
                   "again.",
                   mtInformation, {mbOK});
        return {};
    }
    TIESourceForm form(sources);
    return form.exec() == QDialog::Accepted ? form.ChosenName() : std::string();
}
