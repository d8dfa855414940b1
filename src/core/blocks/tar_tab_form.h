#pragma once

#include "core/foundation/form_model.h"

namespace tl7r {

class TTarTabForm : public FormModel {
public:
    TTarTabForm() : FormModel("TTarTabForm", "Градуировочные таблицы") {}
};

} // namespace tl7r
