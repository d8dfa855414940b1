#pragma once

#include "core/link/link_buffers.h"
#include "core/platform/prompts.h"
#include "core/shell/form_model.h"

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

    // Sends a request with one data byte to the unit address of the moment.
    std::function<void(std::uint8_t command, std::uint8_t data)> SendCommandByte;

    // Handlers
    void btnWriteBOAdrClick();
    void btnCancelClick() { Hide(); }
    void HandleCMD82Answer(const LinkBuffers& buffers);

    std::string txtNewAdr;

private:
    TMainForm* mainForm_ = nullptr;
    Prompts* prompts_ = nullptr;
};

} // namespace tl7r
