// The scanner's own settings dialog, shown before a scan while the scanner parameters ask
// for the source's user interface. It lists what the device says about its options: ranges
// as sliders and spin boxes, lists of words or texts as drop-down lists, switches as check
// boxes, under the device's own group headings.
//
// Every change goes to the device at once, because one setting can switch others on or off
// or change their ranges (a Lineart mode brings a threshold), and the dialog then shows what
// the device reports. Cancel puts back every value the device had when the dialog opened.
#pragma once

#include <QDialog>

#include <map>
#include <string>
#include <vector>

#include "io/acquire/scan_device.h"

class QFormLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;

class TIEScanOptionsForm : public QDialog {
    Q_OBJECT
public:
    TIEScanOptionsForm(TScanDevice& device, const std::string& deviceName, QWidget* parent = nullptr);

    // The control that sets an option (nullptr: the option is not shown). A range is its
    // spin box (QSpinBox or QDoubleSpinBox), a list a QComboBox, a switch a QCheckBox, a
    // free text a QLineEdit.
    QWidget* Control(const std::string& option) const;

    QLabel* DeviceLabel;
    QPushButton* ScanButton;
    QPushButton* CancelButton;

    void reject() override;

private:
    // (Re)creates the controls when the device's list of options changed in shape, else only
    // shows the current values.
    void Refresh();
    void Build(const std::vector<TScanOptionInfo>& options);
    void ShowValues(const std::vector<TScanOptionInfo>& options);
    void AddControl(const TScanOptionInfo& option, QFormLayout& form);
    void SetNumber(const std::string& option, double value);
    void SetText(const std::string& option, const std::string& value);
    void Restore();

    struct TSavedValue {
        std::string Name;
        bool IsText = false;
        double Number = 0;
        std::string Text;
    };

    TScanDevice& fDevice;
    std::vector<TSavedValue> fSaved;
    QScrollArea* fScroll;
    std::map<std::string, QWidget*> fControls;
    std::map<std::string, QSlider*> fSliders;
    std::string fShape;
};

// Shows the dialog modally: true when the user asked for the scan, false when cancelled
// (the device then has its old settings again).
bool ShowScanOptions(TScanDevice& device, const std::string& deviceName);
