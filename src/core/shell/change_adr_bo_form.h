#pragma once

#include "core/shell/form_model.h"

namespace tl7r {

class TChangeAdrBOForm : public FormModel {
public:
    TChangeAdrBOForm() : FormModel("TChangeAdrBOForm", "Смена адреса БО") {}
};

} // namespace tl7r
