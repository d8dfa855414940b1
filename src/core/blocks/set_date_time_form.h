#pragma once

#include "core/foundation/form_model.h"

namespace tl7r {

class TSetDateTimeForm : public FormModel {
public:
    TSetDateTimeForm() : FormModel("TSetDateTimeForm", "Дата и время") {}
};

} // namespace tl7r
