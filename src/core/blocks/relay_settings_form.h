#pragma once

#include "core/foundation/form_model.h"

namespace tl7r {

class TRelaySettingsForm : public FormModel {
public:
    TRelaySettingsForm() : FormModel("TRelaySettingsForm", "Настройка РЕЛЕ") {}
};

} // namespace tl7r
