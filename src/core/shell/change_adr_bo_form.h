#pragma once

#include "core/foundation/form_model.h"
#include "core/platform/prompts.h"
#include "core/protocol/answer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tl7r {

class TMainForm;

// Gives the unit itself a new address (CMD82) and reports its answer.
class TChangeAdrBOForm : public FormModel {
public:
    static constexpr std::uint8_t kCMD82 = 82;

    TChangeAdrBOForm() : FormModel("TChangeAdrBOForm", "Смена адреса БО") {}

    void attach(TMainForm& mainForm, Prompts& prompts);

    // Asks the unit at the address of the moment to take the new address; its answer
    // comes from the new one.
    std::function<void(std::uint8_t newAddress)> SendNewAddress;

    // Handlers
    void btnWriteBOAdrClick();
    void btnCancelClick() { Hide(); }
    void HandleCMD82Answer(const Answer& answer);

    std::string txtNewAdr;

private:
    TMainForm* mainForm_ = nullptr;
    Prompts* prompts_ = nullptr;
};

} // namespace tl7r
