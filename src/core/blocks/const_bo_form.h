#pragma once

#include "core/foundation/form_model.h"

namespace tl7r {

class TConstBOForm : public FormModel {
public:
    TConstBOForm() : FormModel("TConstBOForm", "Константы блока обработки") {}
};

} // namespace tl7r
