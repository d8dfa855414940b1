#pragma once

#include "core/shell/form_model.h"

#include <string>

namespace tl7r {

class TSetAdrBOForm : public FormModel {
public:
    // Takes the unit address the main window has just put in its status bar.
    explicit TSetAdrBOForm(const std::string& unitAddress)
        : FormModel("TSetAdrBOForm", "Адрес БО"), AdrBOText(unitAddress) {}

    std::string AdrBOText;
};

} // namespace tl7r
