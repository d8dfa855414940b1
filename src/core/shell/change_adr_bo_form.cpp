#include "core/shell/change_adr_bo_form.h"

#include "core/blocks/number_text.h"
#include "core/foundation/conversions.h"
#include "core/foundation/handler_error.h"
#include "core/shell/main_form.h"

namespace tl7r {

void TChangeAdrBOForm::attach(TMainForm& mainForm, Exchanges& exchanges, Prompts& prompts) {
    mainForm_ = &mainForm;
    exchanges_ = &exchanges;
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
        // The line carries one byte: 300 would go out as 44 and move the unit to an address
        // nobody typed, on a shared bus another unit's.
        if (newAddress < kUnitAddresses.low || newAddress > kUnitAddresses.high) {
            throw HandlerError(RefusalText(kNewAddressField, txtNewAdr, kUnitAddresses, '.'));
        }
        if (SendNewAddress) {
            SendNewAddress(static_cast<std::uint8_t>(newAddress & 0xFF));
        }
        Hide();
    });
}

void TChangeAdrBOForm::HandleCMD82Stop(const ExchangeStop& stop, std::uint8_t oldAddress,
                                       std::uint8_t newAddress) {
    if (mainForm_ == nullptr || stop.reason == StopReason::Cancelled ||
        stop.reason == StopReason::NotSent || stop.reason == StopReason::PortLost) {
        return;
    }
    if (stop.reason != StopReason::NoAnswer) {
        exchanges_->report(stop, kWhat);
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
    request.onStop = [this, oldAddress, newAddress, asked, askingNew,
                      alive = aliveToken()](const ExchangeStop& stop) {
        if (alive.expired()) {
            return;
        }
        if (stop.reason == StopReason::ErrorAnswer) {
            reportUnconfirmed(oldAddress, newAddress, asked);
        } else if (stop.reason == StopReason::NoAnswer || stop.reason == StopReason::WrongAnswer ||
                   stop.reason == StopReason::ShortAnswer) {
            if (askingNew && oldAddress != newAddress) {
                askWhoAnswers(oldAddress, newAddress, false);
            } else {
                reportUnconfirmed(oldAddress, newAddress, std::nullopt);
            }
        }
    };
    exchanges_->submit(std::move(request));
}

void TChangeAdrBOForm::reportUnconfirmed(std::uint8_t oldAddress, std::uint8_t newAddress,
                                         std::optional<std::uint8_t> answering) {
    if (prompts_ == nullptr) {
        return;
    }
    const std::string head = "БО не подтвердил смену адреса (CMD82). ";
    if (answering == newAddress) {
        prompts_->inform(kMessageCaption,
                         head + "Блок отвечает по новому адресу: адрес БО изменен на " +
                             std::to_string(newAddress),
                         PromptIcon::Information);
    } else if (answering == oldAddress) {
        prompts_->inform(kMessageCaption,
                         head + "Блок отвечает по прежнему адресу " + std::to_string(oldAddress) +
                             ": адрес не изменен.",
                         PromptIcon::Error);
    } else {
        prompts_->inform(kMessageCaption,
                         head + "Блок не отвечает ни по адресу " + std::to_string(newAddress) +
                             ", ни по адресу " + std::to_string(oldAddress) +
                             ". Проверьте связь и адрес БО.",
                         PromptIcon::Error);
    }
}

void TChangeAdrBOForm::HandleCMD82Answer(const Answer& answer) {
    if (prompts_ == nullptr) {
        return;
    }
    prompts_->inform(kMessageCaption, "Адрес БО изменен на " + std::to_string(answer.address),
                     PromptIcon::Information);
}

} // namespace tl7r
