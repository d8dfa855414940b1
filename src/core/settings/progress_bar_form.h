#pragma once

#include "core/shell/form_model.h"

namespace tl7r {

class TfrmProgressBar : public FormModel {
public:
    TfrmProgressBar() : FormModel("TfrmProgressBar", "") {}
};

} // namespace tl7r
