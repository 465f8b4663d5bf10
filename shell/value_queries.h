// The small modal forms through which commands ask for one value, two linked values, up
// to three sliders with a choice, or a line of text. Each routine fills a query of the
// user-interface seam, which shows the form (or a script answers), and writes the clamped
// answers back into the caller's records.
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "shell/services/value_queries.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
struct TValueQuery;

// True exactly when the user pressed "Ok".
bool InputValueQuery(TInputQueryOptions& options);
bool InputLinkedValuesQuery(TInputQueryOptions& options1, TInputQueryOptions& options2, bool linked, double ratio);
bool InputSlidersQuery(TInputQueryOptions& options1, TInputQueryOptions& options2, TInputQueryOptions& options3,
                       TInputQuerySelection& selection, const std::vector<std::string>* list);
void InputTextQuery(TInputTextQueryOptions& options);

// The forms. Each takes the query's values when made and writes what the user set back
// into the query (WriteBack) on "Ok".
class TModalform1 : public QDialog {
    Q_OBJECT
public:
    explicit TModalform1(const TValueQuery& query, QWidget* parent = nullptr);
    void WriteBack(TValueQuery& query) const;
    void accept() override;  // refuses a field that holds no number
    QLineEdit* SpinEdit1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

class TModalform2 : public QDialog {
    Q_OBJECT
public:
    TModalform2(const TValueQuery& query, bool linked, double ratio, QWidget* parent = nullptr);
    void WriteBack(TValueQuery& query) const;
    void accept() override;  // refuses a field that holds no number
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* SpinEdit1;
    QLineEdit* SpinEdit2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    void SpinEdit1Change();
    void SpinEdit2Change();

private:
    bool fLinked;
    double fRatio;
    bool fChanging = false;
};

class TModalform_slider3 : public QDialog {
    Q_OBJECT
public:
    TModalform_slider3(const TValueQuery& query, const std::array<bool, 3>& shown,
                       std::function<void(void*, const std::array<double, 3>&)> onChange, QWidget* parent = nullptr);
    void WriteBack(TValueQuery& query) const;
    std::array<QWidget*, 3> Panel_Slider;
    std::array<QLabel*, 3> Label;   // the names
    std::array<QLabel*, 3> LabelB;  // the positions
    std::array<QSlider*, 3> Slider;
    QWidget* Panel_Extra;
    QComboBox* ComboBox_Extra;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    void SliderChange(int index);

private:
    std::array<double, 3> fValues{};
    std::array<int32_t, 3> fHiddenPositions{};
    std::array<bool, 3> fShown{};
    std::function<void(void*, const std::array<double, 3>&)> fOnChange;
};

class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(const TValueQuery& query, QWidget* parent = nullptr);
    void WriteBack(TValueQuery& query) const;
    QLabel* Label1;
    QLineEdit* Edit2;
    QPushButton* BitBtn1;
};
