/*
 * Builds a form from the option list a scanning device reports and keeps form and device in step.
 * The constructor records the current values, then Refresh reads the list, has Build recreate the
 * controls when ShapeOf gives a different text, and has ShowValues fill them. A user's change runs
 * from a control's signal through SetNumber or SetText to the device and comes back through
 * another Refresh, so the form shows what the device holds rather than what was typed. Rejecting
 * the form writes the recorded values back before it closes.
 */
#include "io/dialogs/scan_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Options the dialog can set: one value of a plain kind, that the software may change.
bool Shown(const TScanOptionInfo& o) {
    // The name must not be empty because the controls, the saved values and the calls to the
    // device all find an option by it. Inactive options pass this test: they get a control too,
    // but a disabled one.
    return !o.Name.empty() && o.Settable && o.Count == 1 && o.Kind != TScanOptionInfo::Button &&
           o.Kind != TScanOptionInfo::Group;
}

QString Suffix(TScanOptionInfo::TUnit unit) {
    switch (unit) {
        case TScanOptionInfo::Pixel: return " px";
        case TScanOptionInfo::Millimetre: return " mm";
        case TScanOptionInfo::Dpi: return " dpi";
        case TScanOptionInfo::Percent: return " %";
        default: return "";
    }
}

// Up to ten significant digits without trailing zeros: 300 with Dpi reads "300 dpi", 8.5 with
// Millimetre reads "8.5 mm".
QString NumberText(double v, TScanOptionInfo::TUnit unit) { return QString::number(v, 'g', 10) + Suffix(unit); }

// What decides which controls there are; values are left out.
std::string ShapeOf(const std::vector<TScanOptionInfo>& options) {
    std::string shape;
    for (const TScanOptionInfo& o : options) {
        // Active belongs to the shape because AddControl alone enables or disables a field: an
        // option that is switched on or off has to lead to a rebuild.
        shape += o.Name + '|' + std::to_string(o.Kind) + std::to_string(o.Active) + std::to_string(o.Settable) +
                 std::to_string(o.Count) + '|' + std::to_string(o.HasRange);
        if (o.HasRange) shape += std::to_string(o.RangeMin) + ',' + std::to_string(o.RangeMax) + ',' + std::to_string(o.RangeStep);
        for (double n : o.Numbers) shape += ',' + std::to_string(n);
        for (const std::string& s : o.Strings) shape += ',' + s;
        shape += '\n';
    }
    return shape;
}

// A slider works in whole steps; fixed-point ranges are shown by their spin box alone.
bool HasSlider(const TScanOptionInfo& o) {
    // At most 100000 steps get a slider: 0 to 200000 in steps of 2 is just within the limit, in
    // steps of 1 it is not. A step below 1 counts as 1, which also keeps a step of 0 out of the
    // division.
    return o.Kind == TScanOptionInfo::Integer && o.HasRange && o.RangeMax > o.RangeMin &&
           (o.RangeMax - o.RangeMin) / std::max(1.0, o.RangeStep) <= 100000;
}

}  // namespace

TIEScanOptionsForm::TIEScanOptionsForm(TScanDevice& device, const std::string& deviceName, QWidget* parent)
    : QDialog(parent), fDevice(device) {
    setWindowTitle("Scanner settings");
    DeviceLabel = new QLabel(QString::fromStdString(deviceName), this);
    QFont bold = DeviceLabel->font();
    bold.setBold(true);
    DeviceLabel->setFont(bold);
    fScroll = new QScrollArea(this);
    fScroll->setWidgetResizable(true);
    fScroll->setFrameShape(QFrame::NoFrame);
    fScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScanButton = new QPushButton("Scan", this);
    CancelButton = new QPushButton("Cancel", this);
    ScanButton->setDefault(true);
    connect(ScanButton, &QPushButton::clicked, this, &QDialog::accept);
    // reject is virtual, so this connection runs the override below, which restores the device
    // before the dialog closes.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ScanButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DeviceLabel);
    layout->addWidget(fScroll, 1);
    layout->addLayout(buttons);

    // The values are recorded before there is a control that could change them. An option that
    // cannot be read is left out, so that Restore does not write the 0 or empty text the record
    // starts with.
    for (const TScanOptionInfo& o : fDevice.Options()) {
        if (!Shown(o) || !o.Active) continue;
        TSavedValue saved{o.Name, o.IsString, 0, {}};
        const bool read = o.IsString ? fDevice.GetString(o.Name, saved.Text) : fDevice.GetNumber(o.Name, saved.Number);
        if (read) fSaved.push_back(std::move(saved));
    }
    Refresh();
    resize(460, 560);
}

QWidget* TIEScanOptionsForm::Control(const std::string& option) const {
    auto it = fControls.find(option);
    return it != fControls.end() ? it->second : nullptr;
}

// The constructor and every change of a setting end here. With no options at all the shape equals
// the initially empty fShape, so nothing is built and the scroll area stays empty.
void TIEScanOptionsForm::Refresh() {
    const std::vector<TScanOptionInfo> options = fDevice.Options();
    const std::string shape = ShapeOf(options);
    if (shape != fShape) {
        fShape = shape;
        Build(options);
    }
    ShowValues(options);
}

void TIEScanOptionsForm::Build(const std::vector<TScanOptionInfo>& options) {
    // Both maps hold plain pointers to controls of the content that is replaced below, so they are
    // emptied before the new controls enter them.
    fControls.clear();
    fSliders.clear();
    // Created without a parent; the scroll area takes ownership in setWidget, and the controls go
    // with this widget when it is deleted.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    QGroupBox* group = nullptr;
    QFormLayout* form = nullptr;
    auto startGroup = [&](const QString& title) {
        group = new QGroupBox(title, content);
        form = new QFormLayout(group);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        column->addWidget(group);
    };
    for (const TScanOptionInfo& o : options) {
        if (o.Kind == TScanOptionInfo::Group) {
            startGroup(QString::fromStdString(o.Title));
            continue;
        }
        if (!Shown(o)) continue;
        // Only options that come before the first heading need this box; from then on form points
        // to the latest group.
        if (form == nullptr) startGroup("Options");
        AddControl(o, *form);
    }
    // Headings with nothing under them say nothing.
    for (QGroupBox* box : content->findChildren<QGroupBox*>())
        if (static_cast<QFormLayout*>(box->layout())->rowCount() == 0) box->hide();
    column->addStretch();
    // The control whose change led here may still be inside its signal: the old controls go
    // once the event loop comes back.
    if (QWidget* old = fScroll->takeWidget()) old->deleteLater();
    fScroll->setWidget(content);
}

// The order of the tests decides the control: a switch first, then a text with a list before a
// free text, then a list of numbers before a plain number. control is what fControls finds by
// name, field is what stands in the row; they differ only where a slider and its spin box share a
// row.
void TIEScanOptionsForm::AddControl(const TScanOptionInfo& o, QFormLayout& form) {
    // The signal handlers outlive the option list that o belongs to, so they capture this copy.
    const std::string name = o.Name;
    const QString title = QString::fromStdString(o.Title);
    QWidget* control = nullptr;
    QWidget* field = nullptr;
    if (o.Kind == TScanOptionInfo::Boolean) {
        auto* box = new QCheckBox(title);
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) { SetNumber(name, on ? 1 : 0); });
        control = field = box;
        form.addRow(box);
    } else if (o.IsString && !o.Strings.empty()) {
        auto* list = new QComboBox;
        // Long entries are shown in full when the list opens, not by widening the dialog.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(12);
        for (const std::string& s : o.Strings) list->addItem(QString::fromStdString(s));
        // activated comes only from a choice by the user, not from an index set by the program.
        connect(list, &QComboBox::activated, this, [this, name, list](int) { SetText(name, list->currentText().toStdString()); });
        control = field = list;
    } else if (o.IsString) {
        auto* edit = new QLineEdit;
        connect(edit, &QLineEdit::editingFinished, this, [this, name, edit] { SetText(name, edit->text().toStdString()); });
        control = field = edit;
    } else if (!o.Numbers.empty()) {
        auto* list = new QComboBox;
        // The number itself goes along as item data, so the handler and the search in ShowValues
        // do not depend on the formatted text.
        for (double n : o.Numbers) list->addItem(NumberText(n, o.Unit), n);
        connect(list, &QComboBox::activated, this, [this, name, list](int) { SetNumber(name, list->currentData().toDouble()); });
        control = field = list;
    } else if (o.Kind == TScanOptionInfo::Integer) {
        auto* spin = new QSpinBox;
        // Without this, typing 300 would send 3, 30 and 300 to the device; now the value goes out
        // once the entry is finished.
        spin->setKeyboardTracking(false);
        spin->setSuffix(Suffix(o.Unit));
        // Converting a double outside the range of int is undefined, so the bounds are clamped
        // before the cast.
        auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX))); };
        spin->setRange(o.HasRange ? clampInt(o.RangeMin) : INT_MIN, o.HasRange ? clampInt(o.RangeMax) : INT_MAX);
        if (o.HasRange && o.RangeStep >= 1) spin->setSingleStep(clampInt(o.RangeStep));
        // Connected after setRange, which can move the value: a range of 50 to 600 lifts the
        // initial 0 to 50, and that must not reach the device as a change by the user.
        connect(spin, &QSpinBox::valueChanged, this, [this, name](int v) { SetNumber(name, v); });
        control = field = spin;
        if (HasSlider(o)) {
            auto* slider = new QSlider(Qt::Horizontal);
            slider->setRange(spin->minimum(), spin->maximum());
            slider->setSingleStep(spin->singleStep());
            // The device hears the value where the slider is let go, not every step on the way.
            connect(slider, &QSlider::valueChanged, spin, [spin, slider](int v) {
                // This passes on moves by keyboard or wheel. The slider does not call the device
                // itself: the spin box's valueChanged does, and it stays quiet when the value is
                // the same.
                if (!slider->isSliderDown()) spin->setValue(v);
            });
            connect(slider, &QSlider::sliderReleased, spin, [spin, slider] { spin->setValue(slider->value()); });
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(slider, 1);
            line->addWidget(spin);
            fSliders[name] = slider;
            field = row;
        }
    } else {
        auto* spin = new QDoubleSpinBox;
        spin->setKeyboardTracking(false);
        spin->setSuffix(Suffix(o.Unit));
        spin->setDecimals(2);
        spin->setRange(o.HasRange ? o.RangeMin : -32768.0, o.HasRange ? o.RangeMax : 32767.0);
        if (o.HasRange && o.RangeStep > 0) spin->setSingleStep(o.RangeStep);
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, name](double v) { SetNumber(name, v); });
        control = field = spin;
    }
    if (control == nullptr) return;
    // A check box carries its title itself and already has its row.
    if (o.Kind != TScanOptionInfo::Boolean) form.addRow(title + ":", field);
    // Disabling field rather than control also covers the slider beside a spin box.
    field->setEnabled(o.Active);
    if (!o.Description.empty()) field->setToolTip(QString::fromStdString(o.Description));
    fControls[name] = control;
}

// Fills the controls from the device. An inactive option, or one whose value cannot be read,
// leaves its control as it is.
void TIEScanOptionsForm::ShowValues(const std::vector<TScanOptionInfo>& options) {
    for (const TScanOptionInfo& o : options) {
        QWidget* control = Control(o.Name);
        if (control == nullptr || !o.Active) continue;
        // Without this, setting a spin box or check box would emit its signal, and SetNumber would
        // write to the device and start another Refresh from within this one.
        const QSignalBlocker quiet(control);
        double number = 0;
        std::string text;
        if (o.IsString) {
            if (!fDevice.GetString(o.Name, text)) continue;
            if (auto* list = qobject_cast<QComboBox*>(control)) list->setCurrentText(QString::fromStdString(text));
            else if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(QString::fromStdString(text));
            continue;
        }
        if (!fDevice.GetNumber(o.Name, number)) continue;
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            box->setChecked(number != 0);
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            const int at = list->findData(number);
            // findData gives -1 for a value that is not in the list; the current choice then
            // stays.
            list->setCurrentIndex(at >= 0 ? at : list->currentIndex());
        } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            // Rounding keeps a value such as 299.9999 at 300, where the cast alone would cut it to
            // 299.
            spin->setValue(static_cast<int>(std::lround(number)));
            if (QSlider* slider = fSliders.count(o.Name) != 0 ? fSliders[o.Name] : nullptr) {
                // The slider follows the spin box here, also after typing. It needs a blocker of
                // its own, since the one above covers only the spin box.
                const QSignalBlocker quietSlider(slider);
                slider->setValue(spin->value());
            }
        } else if (auto* real = qobject_cast<QDoubleSpinBox*>(control)) {
            real->setValue(number);
        }
    }
}

// Refresh reads the device back, so the control ends up with the value the device reports, and
// options that came or went with this change are rebuilt.
void TIEScanOptionsForm::SetNumber(const std::string& option, double value) {
    fDevice.SetNumber(option, value);
    Refresh();
}

void TIEScanOptionsForm::SetText(const std::string& option, const std::string& value) {
    fDevice.SetString(option, value);
    Refresh();
}

// Writes to the device directly rather than through SetNumber and SetText, which would refresh a
// form that is about to close.
void TIEScanOptionsForm::Restore() {
    // Twice over: a value set early (the mode) can bring back options whose values follow.
    for (int pass = 0; pass < 2; ++pass) {
        for (const TSavedValue& s : fSaved) {
            TScanOptionInfo info;
            // An option that is gone or cannot be set at the moment is skipped; the second pass
            // tries it again.
            if (!fDevice.Describe(s.Name, info) || !info.Settable) continue;
            if (s.IsText) {
                std::string now;
                if (!fDevice.GetString(s.Name, now) || now != s.Text) fDevice.SetString(s.Name, s.Text);
            } else {
                double now = 0;
                // Only values that differ, or that cannot be read, are written, so an untouched
                // setting is not sent again.
                if (!fDevice.GetNumber(s.Name, now) || now != s.Number) fDevice.SetNumber(s.Name, s.Number);
            }
        }
    }
}

void TIEScanOptionsForm::reject() {
    Restore();
    QDialog::reject();
}

// Accepting needs no further write, since each change went to the device when it was made.
bool ShowScanOptions(TScanDevice& device, const std::string& deviceName) {
    TIEScanOptionsForm form(device, deviceName);
    return form.exec() == QDialog::Accepted;
}
