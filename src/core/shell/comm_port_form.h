#pragma once

#include "core/shell/form_model.h"

namespace tl7r {

class TCOMMPortForm : public FormModel {
public:
    TCOMMPortForm() : FormModel("TCOMMPortForm", "Терминал") {}
};

} // namespace tl7r
