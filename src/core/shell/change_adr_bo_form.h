#pragma once

#include "core/foundation/form_model.h"
#include "core/foundation/handler_guard.h"
#include "core/link/unit_address.h"
#include "core/platform/prompts.h"
#include "core/protocol/answer.h"
#include "core/protocol/exchange_engine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tl7r {

// Gives the unit itself a new address (CMD82) and reports its answer.
class TChangeAdrBOForm : public FormModel {
public:
    static constexpr std::uint8_t kCMD82 = 82;
    static constexpr std::uint8_t kCMD50 = 50;
    static constexpr const char* kWhat = "Смена адреса БО";
    static constexpr const char* kNewAddressField = "Новый адрес БО";

    // Asks the unit at the address requests go to.
    TChangeAdrBOForm(UnitAddress& unitAddress, Exchanges& exchanges, Prompts& prompts,
                     const HandlerGuard& guard)
        : FormModel("TChangeAdrBOForm", "Смена адреса БО"), unitAddress_(unitAddress),
          exchanges_(exchanges), prompts_(prompts), guard_(guard) {}

    // Handlers
    void btnWriteBOAdrClick();
    void btnCancelClick() { Hide(); }
    void HandleCMD82Answer(const Answer& answer);
    // CMD82 stopped without its answer. It is not sent again (the unit may have taken the new
    // address, and a repeat would go to the old one): the new address is asked, then the old,
    // and the user is told which one the unit answers at.
    void HandleCMD82Stop(const ExchangeStop& stop, std::uint8_t oldAddress,
                         std::uint8_t newAddress);

    std::string txtNewAdr;
    // Expires with the window: a request's callback that may outlive it asks first.
    std::weak_ptr<bool> aliveToken() const { return alive_; }

private:
    // Asks the unit at the address of the moment to take the new address; its answer
    // comes from the new one.
    void sendNewAddress(std::uint8_t newAddress);
    void askWhoAnswers(std::uint8_t oldAddress, std::uint8_t newAddress, bool askingNew);
    void reportUnconfirmed(std::uint8_t oldAddress, std::uint8_t newAddress,
                           std::optional<std::uint8_t> answering);

    UnitAddress& unitAddress_;
    Exchanges& exchanges_;
    Prompts& prompts_;
    const HandlerGuard& guard_;
    // Gone with the window; what the engine ends later asks it first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tl7r
