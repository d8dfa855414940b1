/*
 * Builds the small dialogs for the port settings, the two unit addresses and the firmware details.
 * Typed text is written straight into the public string fields of a form model, and the buttons
 * call the model's click handlers, which read those fields. Except in the dialog for a new
 * address, the model's change signal brings values back through syncFromModel. Text set by that
 * path must not be taken for typing, so it goes through signals that ignore it or are blocked. The
 * models are held by reference and must outlive their dialogs.
 */
#include "app/views/shell_dialogs.h"

#include "app/views/follow.h"
#include "app/views/view_style.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tl7r::app {
namespace {

// Width of the port field in characters.
constexpr int kPortNameChars = 24;

QLineEdit* lineEdit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromUtf8(name));
    return edit;
}

// Writes what the user types into the model field as it is typed.
void bindEdit(QLineEdit* edit, std::string& field) {
    // textEdited fires for the user's typing but not for setText, so showing a model value does
    // not write it back. The lambda keeps a reference to the field, which must live as long as the
    // edit.
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [&field](const QString& typed) { field = typed.toStdString(); });
}

// An equal text is left alone because setText would move the cursor to the end and drop the undo
// history, even when the change came from the user's own typing.
void showText(QLineEdit* edit, const std::string& value) {
    if (edit->text() != text(value)) {
        edit->setText(text(value));
    }
}

// The stretch in front pushes the buttons to the right. The row has no parent yet; the caller's
// layout takes it over.
QHBoxLayout* buttonRow(QDialog* dialog, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons) {
        button->setParent(dialog);
        row->addWidget(button);
    }
    return row;
}

// Enter in a field presses the dialog's answer, Esc its cancel; the keys go to the first field.
void bindKeys(FormShellDialog* dialog, QWidget* firstField, QPushButton* answer,
              QPushButton* cancel) {
    answer->setAutoDefault(true);
    answer->setDefault(true);
    dialog->setCancelButton(cancel);
    dialog->setFirstField(firstField);
}

} // namespace

// The fields are created without a parent and get one when the form layout takes them in. The
// signals are connected before the first sync, which therefore has to block those of the combo
// boxes.
PortDialog::PortDialog(TCOMMPortForm& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), port_(new QComboBox), baudRate_(new QComboBox),
      dataTimeout_(lineEdit("TimeOutMesData")), answerTimeout_(lineEdit("txtWaitAnsewer")) {
    applyDialogStyle(*this, false);
    port_->setObjectName(QStringLiteral("COMMText"));
    port_->setEditable(true);
    // Enter in an editable combo box would otherwise add the typed text to the list.
    port_->setInsertPolicy(QComboBox::NoInsert);
    baudRate_->setObjectName(QStringLiteral("cbBaudRate"));
    baudRate_->setEditable(true);
    baudRate_->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& rate : TCOMMPortForm::BaudRates()) {
        baudRate_->addItem(text(rate));
    }

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("СОМ порт"), port_);
    form->addRow(QStringLiteral("Скорость"), baudRate_);
    // Puts the unit label beside the field; the form layout takes over the returned row.
    auto withUnit = [](QLineEdit* edit) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(new QLabel(QStringLiteral("сек")));
        return row;
    };
    form->addRow(QStringLiteral("Таймаут ожидания данных по каналам"), withUnit(dataTimeout_));
    form->addRow(QStringLiteral("Таймаут ожидания ответа на CMD"), withUnit(answerTimeout_));
    QPushButton* ok = button("BtnOk", "ОК");
    QPushButton* cancel = button("BtnCancel", "Отмена");
    form->addRow(buttonRow(this, {ok, cancel}));

    // editTextChanged fires for setEditText as well as for typing, so the name put in by the
    // activated handler below reaches COMMText without a write of its own.
    connect(port_, &QComboBox::editTextChanged, this,
            [this](const QString& typed) { model_.COMMText = typed.toStdString(); });
    // A listed port shows its description; choosing it puts only the name to open in the field.
    connect(port_, &QComboBox::activated, this,
            [this](int index) { port_->setEditText(port_->itemData(index).toString()); });
    connect(baudRate_, &QComboBox::editTextChanged, this,
            [this](const QString& typed) { model_.cbBaudRate = typed.toStdString(); });
    bindEdit(dataTimeout_, model_.TimeOutMesData);
    bindEdit(answerTimeout_, model_.txtWaitAnsewer);
    connect(ok, &QPushButton::clicked, this, [this] { model_.BtnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { model_.BtnCancelClick(); });
    bindKeys(this, port_, ok, cancel);

    // Wide enough for a device path such as /dev/ttyUSB0 or a pseudo-terminal's link.
    port_->setMinimumContentsLength(kPortNameChars);
    // The width then follows the minimum length set above and not the longest port description, so
    // a long label cannot stretch the dialog.
    port_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fixDialogSize(*this);
    follow(model_.changed, this, [this] { syncFromModel(); });
    syncFromModel();
}

void PortDialog::syncFromModel() {
    // clear() empties the edit field and would signal that, overwriting COMMText with an empty
    // string before it is read below. The blockers last until the end of the method.
    const QSignalBlocker blockPort(port_);
    const QSignalBlocker blockRate(baudRate_);
    port_->clear();
    for (const PortChoice& choice : model_.COMMChoices()) {
        port_->addItem(text(choice.label), text(choice.value));
    }
    // Must follow the filling of the list: the first item added to an empty combo box becomes
    // current and puts its label in the field. Setting the text last also keeps a port name that
    // is not in the list.
    port_->setEditText(text(model_.COMMText));
    baudRate_->setEditText(text(model_.cbBaudRate));
    showText(dataTimeout_, model_.TimeOutMesData);
    showText(answerTimeout_, model_.txtWaitAnsewer);
}

// The field is refreshed from two sources: the model's own change signal and the status bar's unit
// address panel, which can change while the dialog exists.
AddressDialog::AddressDialog(TSetAdrBOForm& model, StatusBarModel& statusBar, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), address_(lineEdit("AdrBOText")) {
    applyDialogStyle(*this, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Введите  адрес БО")));
    layout->addWidget(address_);
    QPushButton* ok = button("BtnOk", "ОК");
    QPushButton* cancel = button("BtnCancel", "Отмена");
    layout->addLayout(buttonRow(this, {ok, cancel}));

    bindEdit(address_, model_.AdrBOText);
    connect(ok, &QPushButton::clicked, this, [this] { model_.BtnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { model_.BtnCancelClick(); });
    bindKeys(this, address_, ok, cancel);
    fixDialogSize(*this);
    follow(model_.changed, this, [this] { syncFromModel(); });
    // The address pick-up sets the panel and then the field; look once it is done.
    follow(statusBar.panelChanged, this, [this](std::size_t index) {
        if (index == panel::kUnitAddress) {
            // A zero timer fires once control is back in the event loop, after the code that set
            // the panel has gone on to the field. With this as its context, the call is dropped if
            // the dialog is destroyed first.
            QTimer::singleShot(0, this, [this] { syncFromModel(); });
        }
    });
    syncFromModel();
}

void AddressDialog::syncFromModel() {
    showText(address_, model_.AdrBOText);
}

// Text goes one way here, from the field to txtNewAdr: the field starts blank and no sync copies
// the model's value back into it.
ChangeAddressDialog::ChangeAddressDialog(TChangeAdrBOForm& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), newAddress_(lineEdit("txtNewAdr")) {
    applyDialogStyle(*this, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Новый адрес БО")));
    layout->addWidget(newAddress_);
    QPushButton* write = button("btnWriteBOAdr", "Записать");
    QPushButton* cancel = button("btnCancel", "Отмена");
    layout->addLayout(buttonRow(this, {write, cancel}));

    bindEdit(newAddress_, model_.txtNewAdr);
    connect(write, &QPushButton::clicked, this, [this] { model_.btnWriteBOAdrClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { model_.btnCancelClick(); });
    bindKeys(this, newAddress_, write, cancel);
    fixDialogSize(*this);
}

UnitInfoWindow::UnitInfoWindow(TfrmKRTInfo& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model) {
    applyDialogStyle(*this, true);
    auto* form = new QFormLayout(this);
    // Caption and object name of each line. The order must match the list of model fields in
    // syncFromModel, since the two are paired by index alone.
    const std::array<std::pair<const char*, const char*>, 5> rows{{
        {"Текущий адрес КРТ:", "lblKRTAddress"},
        {"Дата прошивки:", "lblDatePOKRT"},
        {"Версия ПО:", "lblVerPOKRT"},
        {"ID прошивки:", "lblIDPOKRT"},
        {"Файл прошивки:", "lblFilePOKRT"},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        values_[i] = new QLabel;
        values_[i]->setObjectName(QString::fromUtf8(rows[i].second));
        // Lets the user select a value and copy it.
        values_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(rows[i].first), values_[i]);
    }
    QPushButton* ok = button("Button1", "OK");
    form->addRow(buttonRow(this, {ok}));
    connect(ok, &QPushButton::clicked, this, [this] { model_.Button1Click(); });
    // The one button is first field, answer and cancel at once, so Enter and Esc both end in
    // Button1Click.
    bindKeys(this, ok, ok, ok);
    fixDialogSize(*this);
    follow(model_.changed, this, [this] { syncFromModel(); });
    syncFromModel();
}

void UnitInfoWindow::syncFromModel() {
    // Entry i fills the label made from rows[i] in the constructor: entry 2, lblVerPOKRT, appears
    // beside "Версия ПО:". A new line needs an entry in both lists and a larger values_.
    const std::array<const std::string*, 5> shown{&model_.lblKRTAddress, &model_.lblDatePOKRT,
                                                  &model_.lblVerPOKRT, &model_.lblIDPOKRT,
                                                  &model_.lblFilePOKRT};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        values_[i]->setText(text(*shown[i]));
    }
}

} // namespace tl7r::app
