#pragma once

#include "core/blocks/block_pattern.h"
#include "core/foundation/form_model.h"
#include "core/protocol/answer.h"
#include "core/protocol/exchange_engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tl7r {

// "Настройка минимума": the engineer gives the product's laboratory humidity, and the
// unit works out from its latest reading the CD2 of the selected channel.
class TfrmMinimunAutoSet : public FormModel {
public:
    static constexpr int kHighestHumidity = 10000; // 100.00 %
    // After a CMD98 that got no answer.
    static constexpr const char* kConstantsReadAgain =
        "Константы канала читаются из БО заново, чтобы показать CD2, которое хранит блок.";

    TfrmMinimunAutoSet(const BlockServices& services, std::function<int()> channelIndex,
                       std::function<void(int channelIndex)> readConstants);

    // channelIndex: the channel selector of the channel constants window at the moment of
    // sending; readConstants: the read of a channel's constants that follows the answer.

    std::string txtLabWlag = "0";

    // The humidity field's key filter: true when the character passes.
    bool txtLabWlagKeyPress(char key) const;

    // Handlers
    void btnSend98Click();
    void btnCloseClick() { Hide(); }
    void HandleCMD98Answer(const Answer& answer);
    void HandleCMD98Error(const Answer& answer);
    // The request stopped without an answer or refusal.
    void HandleCMD98Silence(const ExchangeStop& stop, std::uint8_t channel);

    // Humidity × 100, truncated: nothing for a value above 100 % or below 0.
    // Throws ConversionError for a text that is no number.
    static std::optional<std::uint16_t> HumidityCode(const std::string& text, char separator);
    // "CD2=70,5": the new CD2 of an answer, in pF.
    static std::string Cd2Text(std::uint16_t tenths, char separator);
    // The box for an error answer's reason; empty for a reason the program does not know.
    static std::string RefusalText(std::uint8_t reason);

    // The user's decimal separator, for the view to size the field.
    char separator() const;

private:
    BlockServices services_;
    std::function<int()> channelIndex_;
    std::function<void(int)> readConstants_;
    // Gone with the window; what the engine ends later asks it first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tl7r
