/*
 * Asks the user for numbers, slider positions or a text through modal forms. Each Input routine
 * copies the caller's records into a TValueQuery and hands it to UserInterface().QueryValues
 * together with a function from ShowForm that can build and run the matching form. The form fills
 * its controls from the query and, once accepted, WriteBack puts the answers into the query. Only
 * after QueryValues returns true are they limited and copied to the caller's records, so a
 * cancelled query leaves those as they were.
 */
#include "shell/value_queries.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/arith.h"
#include "platform/ui.h"
#include "shell/screen_adjust_forms.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Up to 15 significant digits without trailing zeros: 5.0 shows as "5" and 0.1 as "0.1", with no
// binary rounding tail.
QString NumberText(double v) { return QString::number(v, 'g', 15); }

// Filled by position, so the order here must follow the order of the members of TQueryValue.
TQueryValue ValueOf(const TInputQueryOptions& o) { return {o.Prompt, o.MinValue, o.MaxValue, o.Increment, o.Value}; }

// Every query form: a dialog box that stays on top, centred on the screen.
void FormStyle(QDialog& form, const std::string& caption) {
    form.setWindowTitle(Q(caption));
    // Set while the form is still hidden: changing a window flag hides a window that is already
    // showing.
    form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    form.setModal(true);
}

// Fitted and painted once the form's controls exist.
void FinishForm(QDialog& form) { AdjustFormToScreen(&form, 800, 600, false, true, false); }

QPushButton* Button(QDialog& form, QHBoxLayout* row, const char* text, bool ok) {
    auto* button = new QPushButton(text, &form);
    row->addWidget(button);
    // accept is virtual, so a click on "Ok" reaches the override of the form and its check of the
    // fields, although the connection names QDialog::accept.
    QObject::connect(button, &QPushButton::clicked, &form, ok ? &QDialog::accept : &QDialog::reject);
    return button;
}

// True when every field holds a number; otherwise says which text is none and puts the
// cursor there, so that a typing slip never becomes a value of 0 or the nearest end.
bool FieldsHoldNumbers(std::initializer_list<QLineEdit*> fields) {
    // Stops at the first bad field, so the user gets one message at a time and the cursor lands on
    // the text it names.
    for (QLineEdit* field : fields) {
        if (ParseQueryValue(field->text().toStdString())) continue;
        MessageDlg("\"" + field->text().toStdString() + "\" is not a number.", mtError, {mbOK});
        field->setFocus();
        field->selectAll();
        return false;
    }
    return true;
}

// Packs a form type and its extra constructor arguments into the function QueryValues expects. The
// arguments are captured by value, so the function does not depend on the caller's variables. The
// form lives only for one call, and its controls are read by WriteBack before it is destroyed; on
// any result but Accepted the query stays unchanged.
template <class Form, class... Args>
std::function<bool(TValueQuery&)> ShowForm(Args... args) {
    return [=](TValueQuery& query) {
        Form form(query, args...);
        if (form.exec() != QDialog::Accepted) return false;
        form.WriteBack(query);
        return true;
    };
}

}  // namespace

// The query must carry at least one value; only the first is shown.
TModalform1::TModalform1(const TValueQuery& query, QWidget* parent) : QDialog(parent) {
    setObjectName("Modalform1");
    FormStyle(*this, query.Caption);
    auto* layout = new QVBoxLayout(this);
    SpinEdit1 = new QLineEdit(NumberText(query.Values.at(0).Value), this);
    SpinEdit1->setObjectName("SpinEdit1");
    layout->addWidget(SpinEdit1);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    BitBtn1 = Button(*this, row, "Ok", true);
    BitBtn2 = Button(*this, row, "Cancel", false);
    FinishForm(*this);
}

// Without a number in the field the base accept is not called, so the dialog stays open and exec
// does not return.
void TModalform1::accept() {
    if (FieldsHoldNumbers({SpinEdit1})) QDialog::accept();
}

// The number goes back as typed, without regard to the limits; InputValueQuery applies them
// afterwards, which also covers answers that did not come from this form.
void TModalform1::WriteBack(TValueQuery& query) const {
    query.Values[0].Value = ReadQueryValue(SpinEdit1->text().toStdString());
}

TModalform2::TModalform2(const TValueQuery& query, bool linked, double ratio, QWidget* parent)
    : QDialog(parent), fLinked(linked), fRatio(ratio) {
    setObjectName("Modalform2");
    FormStyle(*this, query.Caption);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(Q(query.Values.at(0).Prompt), this);
    SpinEdit1 = new QLineEdit(NumberText(query.Values[0].Value), this);
    Label2 = new QLabel(Q(query.Values.at(1).Prompt), this);
    SpinEdit2 = new QLineEdit(NumberText(query.Values[1].Value), this);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, SpinEdit1, Label2, SpinEdit2}) layout->addWidget(w);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    BitBtn1 = Button(*this, row, "Ok", true);
    BitBtn2 = Button(*this, row, "Cancel", false);
    // textEdited reports the user's edits but not setText. The two starting values therefore stand
    // as given, even if they do not match the ratio, until one field is edited.
    connect(SpinEdit1, &QLineEdit::textEdited, this, [this] { SpinEdit1Change(); });
    connect(SpinEdit2, &QLineEdit::textEdited, this, [this] { SpinEdit2Change(); });
    FinishForm(*this);
}

void TModalform2::SpinEdit1Change() {
    if (!fLinked || fChanging) return;
    const auto second = LinkedSecondValue(ReadQueryValue(SpinEdit1->text().toStdString()), fRatio);
    // Without a computed partner value the other field keeps its text.
    if (!second) return;
    fChanging = true;  // the partner's change must not chase this one
    SpinEdit2->setText(NumberText(*second));
    fChanging = false;
}

void TModalform2::SpinEdit2Change() {
    if (!fLinked || fChanging) return;
    const auto first = LinkedFirstValue(ReadQueryValue(SpinEdit2->text().toStdString()), fRatio);
    if (!first) return;
    fChanging = true;
    SpinEdit1->setText(NumberText(*first));
    fChanging = false;
}

void TModalform2::accept() {
    if (FieldsHoldNumbers({SpinEdit1, SpinEdit2})) QDialog::accept();
}

void TModalform2::WriteBack(TValueQuery& query) const {
    query.Values[0].Value = ReadQueryValue(SpinEdit1->text().toStdString());
    query.Values[1].Value = ReadQueryValue(SpinEdit2->text().toStdString());
}

// Builds three slider panels whether shown or not, so the query must hold three values and index i
// means the same slider in every array. A hidden slider is never read: its place is taken by the
// position worked out from the query.
TModalform_slider3::TModalform_slider3(const TValueQuery& query, const std::array<bool, 3>& shown,
                                       std::function<void(void*, const std::array<double, 3>&)> onChange,
                                       QWidget* parent)
    : QDialog(parent), fShown(shown), fOnChange(std::move(onChange)) {
    setObjectName("Modalform_slider3");
    FormStyle(*this, query.Caption);
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 3; ++i) {
        const TQueryValue& v = query.Values.at(i);
        Panel_Slider[i] = new QWidget(this);
        Panel_Slider[i]->setObjectName(QString("Panel_Slider%1").arg(i + 1));
        auto* panel = new QVBoxLayout(Panel_Slider[i]);
        auto* labels = new QHBoxLayout;
        Label[i] = new QLabel(Q(v.Prompt), Panel_Slider[i]);
        LabelB[i] = new QLabel("0", Panel_Slider[i]);
        labels->addStretch();
        labels->addWidget(Label[i]);
        labels->addSpacing(5);
        labels->addWidget(LabelB[i]);
        labels->addStretch();
        panel->addLayout(labels);
        Slider[i] = new QSlider(Qt::Horizontal, Panel_Slider[i]);
        Slider[i]->setObjectName(QString("Slider%1").arg(i + 1));
        panel->addWidget(Slider[i]);
        layout->addWidget(Panel_Slider[i]);
        TInputQueryOptions o;
        o.MinValue = v.MinValue;
        o.MaxValue = v.MaxValue;
        o.Value = v.Value;
        fHiddenPositions[i] = SliderPosition(o);
        if (shown[i]) {
            // The range comes before the value because a slider clamps to its current range. With
            // the default 0 to 99, a value of 150 meant for 0 to 200 would stick at 99.
            Slider[i]->setRange(Round(v.MinValue), Round(v.MaxValue));
            Slider[i]->setValue(SliderPosition(o));
            Slider[i]->setTickPosition(QSlider::TicksBelow);
            LabelB[i]->setText(QString::number(Slider[i]->value()));
        }
        Panel_Slider[i]->setVisible(shown[i]);
        fValues[i] = shown[i] ? Slider[i]->value() : fHiddenPositions[i];
        // Connected after the starting position is set, so building the form does not call
        // fOnChange.
        connect(Slider[i], &QSlider::valueChanged, this, [this, i] { SliderChange(i); });
    }
    Panel_Extra = new QWidget(this);
    auto* extra = new QVBoxLayout(Panel_Extra);
    ComboBox_Extra = new QComboBox(Panel_Extra);
    extra->addWidget(ComboBox_Extra);
    layout->addWidget(Panel_Extra);
    for (const std::string& c : query.Choices) ComboBox_Extra->addItem(Q(c));
    Panel_Extra->setVisible(!query.Choices.empty());
    // Set after the items are added, as an index into an empty box would have no effect.
    if (!query.Choices.empty()) ComboBox_Extra->setCurrentIndex(query.ChoiceIndex);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    BitBtn1 = Button(*this, row, "Ok", true);
    BitBtn2 = Button(*this, row, "Cancel", false);
    FinishForm(*this);
}

// Collects all three values anew, so the callback gets the full set and not just the one that
// moved. Its first argument is the slider that moved, passed as an untyped pointer.
void TModalform_slider3::SliderChange(int index) {
    for (int i = 0; i < 3; ++i) fValues[i] = fShown[i] ? Slider[i]->value() : fHiddenPositions[i];
    const QString text = QString::number(Slider[index]->value());
    Slider[index]->setToolTip(text);
    LabelB[index]->setText(text);
    if (fOnChange) fOnChange(Slider[index], fValues);
}

void TModalform_slider3::WriteBack(TValueQuery& query) const {
    // A hidden slider's position is written back as well.
    for (int i = 0; i < 3; ++i) query.Values[i].Value = fShown[i] ? Slider[i]->value() : fHiddenPositions[i];
    // A combo box without items reports -1, which matches the index InputSlidersQuery sets when
    // there is no list.
    query.ChoiceIndex = ComboBox_Extra->currentIndex();
}

// There is no cancel button; Escape or closing the window rejects the form and leaves the query's
// text alone. "Ok" accepts any text, an empty one included.
TForm1::TForm1(const TValueQuery& query, QWidget* parent) : QDialog(parent) {
    setObjectName("Form1");
    FormStyle(*this, query.Caption);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(Q(query.TextPrompt), this);
    Label1->setAlignment(Qt::AlignHCenter);
    Edit2 = new QLineEdit(Q(query.Text), this);
    layout->addWidget(Label1);
    layout->addWidget(Edit2);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    BitBtn1 = Button(*this, row, "Ok", true);
    FinishForm(*this);
}

void TForm1::WriteBack(TValueQuery& query) const { query.Text = Edit2->text().toStdString(); }

bool InputValueQuery(TInputQueryOptions& options) {
    TValueQuery query;
    query.Form = "TModalform1";
    query.Caption = options.Caption;
    query.Values = {ValueOf(options)};
    if (!UserInterface().QueryValues(query, ShowForm<TModalform1>())) return false;
    options.Value = ClampQueryValue(query.Values[0].Value, options);
    return true;
}

// Each answer is limited by its own record and the ratio is not applied again, so a pair that
// reaches a limit can come back out of proportion.
bool InputLinkedValuesQuery(TInputQueryOptions& options1, TInputQueryOptions& options2, bool linked, double ratio) {
    TValueQuery query;
    query.Form = "TModalform2";
    query.Caption = options1.Caption + " " + options2.Caption;
    query.Values = {ValueOf(options1), ValueOf(options2)};
    if (!UserInterface().QueryValues(query, ShowForm<TModalform2>(linked, ratio))) return false;
    options1.Value = ClampQueryValue(query.Values[0].Value, options1);
    options2.Value = ClampQueryValue(query.Values[1].Value, options2);
    return true;
}

// The caption joins the first two records' captions, and only the OnChange of options1 is used; it
// reports for all three sliders. list may be null, which means no choice is offered.
bool InputSlidersQuery(TInputQueryOptions& options1, TInputQueryOptions& options2, TInputQueryOptions& options3,
                       TInputQuerySelection& selection, const std::vector<std::string>* list) {
    TValueQuery query;
    query.Form = "TModalform_slider3";
    query.Caption = options1.Caption + " " + options2.Caption;
    query.Values = {ValueOf(options1), ValueOf(options2), ValueOf(options3)};
    if (list) query.Choices = *list;
    query.ChoiceIndex = query.Choices.empty() ? -1 : selection.ItemIndex;
    const std::array<bool, 3> shown{SliderShown(options1), SliderShown(options2), SliderShown(options3)};
    if (!UserInterface().QueryValues(query, ShowForm<TModalform_slider3>(shown, options1.OnChange))) return false;
    TInputQueryOptions* records[] = {&options1, &options2, &options3};
    for (int i = 0; i < 3; ++i) {
        // A slider cannot go past its ends, and its positions are whole numbers.
        TInputQueryOptions o = *records[i];
        // The copy keeps the record's limits and takes the answer as its value, so SliderPosition
        // works on the answer while the caller's record changes only in the assignment below.
        o.Value = query.Values[i].Value;
        records[i]->Value = SliderPosition(o);
    }
    selection.ItemIndex = query.Choices.empty() ? -1 : query.ChoiceIndex;
    return true;
}

// Returns nothing, so the caller cannot tell a cancelled query from a text accepted unchanged.
void InputTextQuery(TInputTextQueryOptions& options) {
    TValueQuery query;
    query.Form = "TForm1";
    query.Caption = options.Caption;
    query.HasText = true;
    query.TextPrompt = options.Prompt;
    query.Text = options.Text;
    if (UserInterface().QueryValues(query, ShowForm<TForm1>())) options.Text = query.Text;
}
