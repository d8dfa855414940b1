#include "core/shell/change_adr_bo_form.h"

#include "core/foundation/conversions.h"
#include "core/shell/main_form.h"

namespace tl7r {

void TChangeAdrBOForm::attach(TMainForm& mainForm, Prompts& prompts) {
    mainForm_ = &mainForm;
    prompts_ = &prompts;
}

void TChangeAdrBOForm::btnWriteBOAdrClick() {
    if (mainForm_ == nullptr) {
        return;
    }
    mainForm_->guard().run([this] {
        // Both conversions come first so that a bad text sends nothing.
        mainForm_->unitAddress().byte();
        const int newAddress = StrToInt(txtNewAdr);
        if (SendNewAddress) {
            SendNewAddress(static_cast<std::uint8_t>(newAddress & 0xFF));
        }
        Hide();
    });
}

void TChangeAdrBOForm::HandleCMD82Answer(const Answer& answer) {
    if (prompts_ == nullptr) {
        return;
    }
    prompts_->inform(kMessageCaption, "Адрес БО изменен на " + std::to_string(answer.address),
                     PromptIcon::Information);
}

} // namespace tl7r
