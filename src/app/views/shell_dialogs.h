#pragma once

#include "app/views/form_shell_dialog.h"
#include "core/foundation/status_bar_model.h"
#include "core/shell/change_adr_bo_form.h"
#include "core/shell/comm_port_form.h"
#include "core/shell/krt_info_form.h"
#include "core/shell/set_adr_bo_form.h"

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tl7r::app {

// Terminal: port, baud rate and the two time-outs.
class PortDialog : public FormShellDialog {
    Q_OBJECT

public:
    PortDialog(TCOMMPortForm& model, QWidget* parent);

private:
    void syncFromModel();

    TCOMMPortForm& model_;
    QComboBox* port_;
    QComboBox* baudRate_;
    QLineEdit* dataTimeout_;
    QLineEdit* answerTimeout_;
};

// The unit address of the PC's requests.
class AddressDialog : public FormShellDialog {
    Q_OBJECT

public:
    AddressDialog(TSetAdrBOForm& model, StatusBarModel& statusBar, QWidget* parent);

private:
    void syncFromModel();

    TSetAdrBOForm& model_;
    QLineEdit* address_;
};

// A new address for the unit itself.
class ChangeAddressDialog : public FormShellDialog {
    Q_OBJECT

public:
    ChangeAddressDialog(TChangeAdrBOForm& model, QWidget* parent);

private:
    TChangeAdrBOForm& model_;
    QLineEdit* newAddress_;
};

// The unit's firmware identity.
class UnitInfoWindow : public FormShellDialog {
    Q_OBJECT

public:
    UnitInfoWindow(TfrmKRTInfo& model, QWidget* parent);

private:
    void syncFromModel();

    TfrmKRTInfo& model_;
    std::array<QLabel*, 5> values_{};
};

} // namespace tl7r::app
