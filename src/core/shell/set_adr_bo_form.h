#pragma once

#include "core/foundation/form_model.h"

#include <string>

namespace tl7r {

class TMainForm;

// The unit address the PC puts into its requests.
class TSetAdrBOForm : public FormModel {
public:
    static constexpr const char* kAddressField = "Адрес БО";

    // Takes the unit address the main window has just put in its status bar.
    explicit TSetAdrBOForm(const std::string& unitAddress)
        : FormModel("TSetAdrBOForm", "Адрес БО"), AdrBOText(unitAddress) {}

    void attach(TMainForm& mainForm) { mainForm_ = &mainForm; }

    // Handlers
    void BtnOKClick();
    void BtnCancelClick() { Hide(); }

    // Sets the field and tells the view, for writers other than the view.
    void SetAdrBOText(const std::string& text);

    std::string AdrBOText;

private:
    TMainForm* mainForm_ = nullptr;
};

} // namespace tl7r
