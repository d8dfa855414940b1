#include "core/shell/set_adr_bo_form.h"

#include "core/blocks/number_text.h"
#include "core/foundation/conversions.h"
#include "core/foundation/handler_error.h"

namespace tl7r {

void TSetAdrBOForm::SetAdrBOText(const std::string& text) {
    AdrBOText = text;
    changed.notify();
}

void TSetAdrBOForm::BtnOKClick() {
    guard_.run([this] {
        // Refused here, or every later request and every later start would fail on it; an
        // address beyond one byte would reach another unit (300 goes out as 44).
        const int address = StrToInt(AdrBOText);
        if (address < kUnitAddresses.low || address > kUnitAddresses.high) {
            throw HandlerError(RefusalText(kAddressField, AdrBOText, kUnitAddresses, '.'));
        }
        unitAddress_.set(AdrBOText);
        settings_.WriteAppSetting(setting::kAdrBO, AdrBOText);
        Hide();
    });
}

} // namespace tl7r
