#pragma once

#include "core/foundation/form_model.h"

namespace tl7r {

class TfrmMinimunAutoSet : public FormModel {
public:
    TfrmMinimunAutoSet() : FormModel("TfrmMinimunAutoSet", "Настройка минимума") {}
};

} // namespace tl7r
