#pragma once

#include "core/shell/form_model.h"

namespace tl7r {

class TfrmKRTInfo : public FormModel {
public:
    TfrmKRTInfo() : FormModel("TfrmKRTInfo", "Информация о блоке КРТ") {}
};

} // namespace tl7r
