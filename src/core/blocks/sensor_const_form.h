#pragma once

#include "core/foundation/form_model.h"

namespace tl7r {

class TSensorConstForm : public FormModel {
public:
    TSensorConstForm() : FormModel("TSensorConstForm", "Константы датчиков") {}
};

} // namespace tl7r
