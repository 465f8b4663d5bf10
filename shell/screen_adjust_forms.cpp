#include "shell/screen_adjust_forms.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QSlider>
#include <QWidget>

#include "shell/editor_state.h"
#include "shell/ui_utilities.h"

namespace {

QColor ToQ(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A control that keeps its place and size when the form is scaled.
constexpr int kFixedTag = 1234;

}  // namespace

void ScaleFormControls(QWidget* form, int32_t designWidth, int32_t designHeight, bool keepSize, bool reduce,
                       bool toolWindow) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(800, 600);
    const int32_t ppi = screen ? static_cast<int32_t>(screen->logicalDotsPerInch()) : 96;
    const bool main = form->objectName().toUpper() == "FORMMAIN_ZARVO";
    const TFormKind kind = toolWindow ? TFormKind::ToolWindow : main ? TFormKind::MainWindow : TFormKind::Other;
    const TFormScale s = ComputeFormScale(size.width(), size.height(), designWidth, designHeight, keepSize, reduce,
                                          kind, ppi);
    InterfaceFontSize = s.FontSize;
    // A form built by a layout and never given a size by its code was designed at the size its
    // layout asks for; Qt's default size of an unshown widget means nothing.
    if (form->layout() && !form->testAttribute(Qt::WA_Resized) && !form->isVisible()) form->adjustSize();
    if (!keepSize) form->resize(ScaledExtent(s.Sx, form->width()), ScaledExtent(s.Sy, form->height()));
    QFont font(QString::fromStdString(GetMenuFontName()));
    font.setPointSize(InterfaceFontSize);
    form->setFont(font);
    if (keepSize) return;
    // Controls a layout places follow the form, except the widths the layout was told to keep;
    // those, and the controls placed by hand, are scaled themselves.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const bool fixedTag = w->property("Tag").toInt() == kFixedTag;
        if (!w->isWindow() && w->parentWidget() && w->parentWidget()->layout() == nullptr && !fixedTag) {
            const bool keepHeight = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w);
            w->setGeometry(ScaledPosition(s.Sx, w->x()), ScaledPosition(s.Sy, w->y()), ScaledExtent(s.Sx, w->width()),
                           keepHeight ? w->height() : ScaledExtent(s.Sy, w->height()));
        } else if (!w->isWindow() && !fixedTag && w->minimumWidth() > 0 && w->minimumWidth() == w->maximumWidth()) {
            w->setFixedWidth(ScaledExtent(s.Sx, w->minimumWidth()));
        }
        if (auto* slider = qobject_cast<QSlider*>(w)) {
            slider->setCursor(Qt::PointingHandCursor);
            SetSliderHintToPosition(slider);
        }
    }
}

void AdjustFormToScreen(QWidget* form, int32_t designWidth, int32_t designHeight, bool keepSize, bool reduce,
                        bool toolWindow) {
    ScaleFormControls(form, designWidth, designHeight, keepSize, reduce, toolWindow);
    ApplyInterfaceColor(form);
}

void ApplyInterfaceColor(QWidget* container) {
    const QColor colour = ToQ(InterfaceColor);
    const QColor text = ToQ(ColorToRGB(clBtnText));
    QPalette p = container->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base, QPalette::AlternateBase})
        p.setColor(role, colour);
    // Disabled controls keep their own, greyed text: they must still look disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            p.setColor(group, role, text);
    container->setPalette(p);
    container->setAutoFillBackground(true);
    // Sliders show their groove in a darker shade of the colour.
    for (QSlider* slider : container->findChildren<QSlider*>()) {
        QPalette sp = slider->palette();
        sp.setColor(QPalette::Button, ToQ(ScaledColor(InterfaceColor, 0.7)));
        slider->setPalette(sp);
    }
}

void SetSliderHintToPosition(QSlider* slider) { slider->setToolTip(QString::number(slider->value())); }
