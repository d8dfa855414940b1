/*
 * Sends the unit a new address and, when no answer comes, finds out where the unit is now.
 * btnWriteBOAdrClick checks the text and sendNewAddress submits CMD82; an answer goes straight to
 * a message. Silence leads through HandleCMD82Stop to askWhoAnswers, which asks the new address
 * and then the old one, and reportUnconfirmed tells the user the result. The steps are chained by
 * request callbacks, so the old and new address travel along in the captures.
 */
#include "core/shell/change_adr_bo_form.h"

#include "core/blocks/number_text.h"
#include "core/foundation/conversions.h"
#include "core/foundation/handler_error.h"

#include <utility>

namespace tl7r {

void TChangeAdrBOForm::btnWriteBOAdrClick() {
    guard_.run([this] {
        // Both conversions come first so that a bad text sends nothing.
        unitAddress_.byte();
        const int newAddress = StrToInt(txtNewAdr);
        // The line carries one byte: 300 would go out as 44 and move the unit to an address
        // nobody typed, on a shared bus another unit's.
        if (newAddress < kUnitAddresses.low || newAddress > kUnitAddresses.high) {
            throw HandlerError(RefusalText(kNewAddressField, txtNewAdr, kUnitAddresses, '.'));
        }
        sendNewAddress(static_cast<std::uint8_t>(newAddress & 0xFF));
        // The window closes once the request is submitted; how it ended is told later through
        // prompts_.
        Hide();
    });
}

void TChangeAdrBOForm::sendNewAddress(std::uint8_t newAddress) {
    // Read once and captured by value, so the later questions and messages speak of this change
    // even if unitAddress_ is set to something else meanwhile.
    const std::uint8_t oldAddress = unitAddress_.byte();
    ExchangeRequest request;
    request.command = kCMD82;
    request.data = {newAddress};
    request.address = oldAddress;
    // The unit answers from its new address: for a change from 5 to 9 the request goes to 5 and
    // the answer is expected from 9.
    request.answerFrom = newAddress;
    request.what = kWhat;
    request.onAnswer = [this](const Answer& answer) { HandleCMD82Answer(answer); };
    request.onStop = [this, oldAddress, newAddress,
                      alive = aliveToken()](const ExchangeStop& stop) {
        if (!alive.expired()) {
            HandleCMD82Stop(stop, oldAddress, newAddress);
        }
    };
    exchanges_.submit(std::move(request));
}

void TChangeAdrBOForm::HandleCMD82Stop(const ExchangeStop& stop, std::uint8_t oldAddress,
                                       std::uint8_t newAddress) {
    // These three end the matter without a message from this window and without asking the
    // addresses.
    if (stop.reason == StopReason::Cancelled || stop.reason == StopReason::NotSent ||
        stop.reason == StopReason::PortLost) {
        return;
    }
    // Any other stop but silence is reported as it is; silence alone leaves open which address the
    // unit has now.
    if (stop.reason != StopReason::NoAnswer) {
        exchanges_.report(stop, kWhat);
        return;
    }
    askWhoAnswers(oldAddress, newAddress, true);
}

// A status request changes nothing; any answer to it, a refusal too, shows a unit is there.
void TChangeAdrBOForm::askWhoAnswers(std::uint8_t oldAddress, std::uint8_t newAddress,
                                     bool askingNew) {
    const std::uint8_t asked = askingNew ? newAddress : oldAddress;
    ExchangeRequest request;
    request.command = kCMD50;
    request.address = asked;
    request.what = kWhat;
    request.onAnswer = [this, oldAddress, newAddress, asked, alive = aliveToken()](const Answer&) {
        if (!alive.expired()) {
            reportUnconfirmed(oldAddress, newAddress, asked);
        }
    };
    // From 5 to 9, address 9 is asked first; if it is silent, this handler calls askWhoAnswers
    // again for 5, and if that is silent too, reports that neither answers. The askingNew flag
    // ends the chain after the second question.
    request.onStop = [this, oldAddress, newAddress, asked, askingNew,
                      alive = aliveToken()](const ExchangeStop& stop) {
        if (alive.expired()) {
            return;
        }
        if (stop.reason == StopReason::ErrorAnswer) {
            reportUnconfirmed(oldAddress, newAddress, asked);
        } else if (stop.reason == StopReason::NoAnswer || stop.reason == StopReason::WrongAnswer ||
                   stop.reason == StopReason::ShortAnswer) {
            // When both addresses are equal a second question would only repeat the first, so the
            // search ends after one.
            if (askingNew && oldAddress != newAddress) {
                askWhoAnswers(oldAddress, newAddress, false);
            } else {
                reportUnconfirmed(oldAddress, newAddress, std::nullopt);
            }
        }
    };
    exchanges_.submit(std::move(request));
}

void TChangeAdrBOForm::reportUnconfirmed(std::uint8_t oldAddress, std::uint8_t newAddress,
                                         std::optional<std::uint8_t> answering) {
    const std::string head = "БО не подтвердил смену адреса (CMD82). ";
    // An empty answering equals neither address and falls to the last branch. With equal addresses
    // the first branch wins, so an answer counts as the new address.
    if (answering == newAddress) {
        prompts_.inform(kMessageCaption,
                        head + "Блок отвечает по новому адресу: адрес БО изменен на " +
                            std::to_string(newAddress),
                        PromptIcon::Information);
    } else if (answering == oldAddress) {
        prompts_.inform(kMessageCaption,
                        head + "Блок отвечает по прежнему адресу " + std::to_string(oldAddress) +
                            ": адрес не изменен.",
                        PromptIcon::Error);
    } else {
        prompts_.inform(kMessageCaption,
                        head + "Блок не отвечает ни по адресу " + std::to_string(newAddress) +
                            ", ни по адресу " + std::to_string(oldAddress) +
                            ". Проверьте связь и адрес БО.",
                        PromptIcon::Error);
    }
}

void TChangeAdrBOForm::HandleCMD82Answer(const Answer& answer) {
    // The number comes from the answer itself, not from the text field.
    prompts_.inform(kMessageCaption, "Адрес БО изменен на " + std::to_string(answer.address),
                    PromptIcon::Information);
}

} // namespace tl7r
