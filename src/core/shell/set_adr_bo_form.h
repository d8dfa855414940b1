#pragma once

#include "core/foundation/app_settings.h"
#include "core/foundation/form_model.h"
#include "core/foundation/handler_guard.h"
#include "core/link/unit_address.h"

#include <string>

namespace tl7r {

// The unit address the PC puts into its requests.
class TSetAdrBOForm : public FormModel {
public:
    static constexpr const char* kAddressField = "Адрес БО";

    // Takes the unit address the main window has just put in its status bar; OK sets it
    // and saves it with the settings.
    TSetAdrBOForm(UnitAddress& unitAddress, AppSettings& settings, const HandlerGuard& guard)
        : FormModel("TSetAdrBOForm", "Адрес БО"), AdrBOText(unitAddress.text()),
          unitAddress_(unitAddress), settings_(settings), guard_(guard) {}

    // Handlers
    void BtnOKClick();
    void BtnCancelClick() { Hide(); }

    // Sets the field and tells the view, for writers other than the view.
    void SetAdrBOText(const std::string& text);

    std::string AdrBOText;

private:
    UnitAddress& unitAddress_;
    AppSettings& settings_;
    const HandlerGuard& guard_;
};

} // namespace tl7r
