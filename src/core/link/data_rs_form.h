#pragma once

#include "core/shell/form_model.h"

namespace tl7r {

class TDataRSForm : public FormModel {
public:
    TDataRSForm() : FormModel("TDataRSForm", "Данные на линии RS") {}
};

} // namespace tl7r
