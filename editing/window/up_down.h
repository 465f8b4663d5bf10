// The up-down number box of the program's windows: a named spin box with its range, step and
// starting value.
#pragma once

#include <QSpinBox>

inline QSpinBox* NewUpDown(QWidget* parent, const char* name, int minimum, int maximum, int value, int step = 1) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}
