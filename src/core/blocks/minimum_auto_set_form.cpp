/*
 * Sends the typed humidity to the unit as CMD98 and shows what becomes of it. btnSend98Click turns
 * the text into hundredths of a per cent, fixes the channel and submits one request, whose
 * callbacks lead to the answer, refusal or stop handler. An accepted value and a missing answer
 * both end in readConstants_ for that channel, so the figures on screen come from the unit and not
 * from this form. The static helpers keep no state; they convert the number and choose the texts.
 */
#include "core/blocks/minimum_auto_set_form.h"

#include "core/blocks/number_text.h"
#include "core/protocol/commands.h"

#include <cmath>
#include <utility>

namespace tl7r {
namespace {

constexpr double kPercentScale = 100.0;
// Reason codes carried in byte 1 of a refusal; RefusalText gives each its box.
constexpr std::uint8_t kNoReading = 1;
constexpr std::uint8_t kNegative = 2;
constexpr const char* kWhat = "Настройка минимума";
constexpr const char* kHumidityField = "Влажность продукта, %";

} // namespace

TfrmMinimunAutoSet::TfrmMinimunAutoSet(const BlockServices& services,
                                       std::function<int()> channelIndex,
                                       std::function<void(int channelIndex)> readConstants)
    : FormModel("TfrmMinimunAutoSet", "Настройка минимума"), services_(services),
      channelIndex_(std::move(channelIndex)), readConstants_(std::move(readConstants)) {}

char TfrmMinimunAutoSet::separator() const {
    return services_.decimalSeparator;
}

bool TfrmMinimunAutoSet::txtLabWlagKeyPress(char key) const {
    // The user's separator is refused only while the field is empty. After that the filter looks
    // at the key alone, so a text such as "1-2" can still be typed and is judged on sending.
    if (txtLabWlag.empty() && key == separator()) {
        return false;
    }
    return NumberKeyAllowed(key, separator());
}

std::optional<std::uint16_t> TfrmMinimunAutoSet::HumidityCode(const std::string& text,
                                                              char separator) {
    // Truncated as it stands, with no rounding first: 0.005 % is 0, not 1.
    const double code = std::trunc(StrToFloat(text, separator) * kPercentScale);
    // The bounds are tested after truncation, so 100.004 passes as 10000 while 100.01 does not.
    // They also keep the cast below within 16 bits.
    if (!(code >= 0.0 && code <= kHighestHumidity)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(code);
}

std::string TfrmMinimunAutoSet::Cd2Text(std::uint16_t tenths, char separator) {
    // The product may carry a binary tail: 3 * 0.1 is 0.30000000000000004. FloatText's 15 digits
    // drop it, giving "CD2=0.3" with a point as separator.
    return "CD2=" + FloatText(tenths * 0.1, separator);
}

std::string TfrmMinimunAutoSet::RefusalText(std::uint8_t reason) {
    switch (reason) {
    case kNoReading:
        return "Нет данных для вычислений, блок КРТ должен хотя бы один раз опросить датчки на "
               "этом измерительном канале";
    case kNegative:
        return "Вычисленное значение CD2 получается отрицательным, проверте настройку максимума "
               "или уточните значение влажности";
    default:
        return {};
    }
}

void TfrmMinimunAutoSet::btnSend98Click() {
    services_.guard.run([this] {
        Prompts& prompts = services_.prompts;
        if (txtLabWlag.empty()) {
            prompts.message(kMessageCaption, "Задайте значение влажности", PromptIcon::Error);
            return;
        }
        // The unit takes hundredths of a per cent, and they are taken as typed: 0.29 is 29,
        // where the product 0.29 × 100 truncated would be 28, and a finer value (0.005) is
        // refused rather than cut without a word.
        constexpr NumberRange kTypedHumidity{0, kHighestHumidity, 2};
        std::optional<std::uint16_t> code;
        // The exact integer route comes first; the branch below only finds out why a text was
        // refused.
        if (const auto units = TypedUnits(txtLabWlag, kTypedHumidity)) {
            code = static_cast<std::uint16_t>(*units);
        } else {
            const auto value = ParseReal(txtLabWlag, separator());
            // A number whose truncated code still lies in 0..10000 was refused for its decimals
            // alone: 12.345 gives 1234, and the box names the two decimals the field takes.
            if (value && *value >= 0.0 && std::trunc(*value * kPercentScale) <= kHighestHumidity) {
                // The namespace must be written out, because inside the class the one-argument
                // RefusalText hides the function of the same name from number_text.h.
                prompts.message(
                    kMessageCaption,
                    tl7r::RefusalText(kHumidityField, txtLabWlag, kTypedHumidity, separator()),
                    PromptIcon::Error);
                return;
            }
            // What arrives here is out of range or no number. 100.5 becomes 10050 and yields no
            // code; "abc" throws ConversionError out of this lambda into the guard.
            code = HumidityCode(txtLabWlag, separator());
        }
        if (!code) {
            prompts.message(kMessageCaption, "Значение влажности не должно превышать 100%",
                            PromptIcon::Error);
            return;
        }
        // The channel is read once, at sending, and c is copied into the callbacks, so moving the
        // selector during the exchange changes nothing. Without a selector function channel 0 is
        // used.
        const int channel = channelIndex_ ? channelIndex_() : 0;
        const auto c = static_cast<std::uint8_t>(channel);
        ExchangeRequest request;
        request.command = cmd::CMD98;
        // High byte first: 29.5 % is 2950, sent as 0x0B 0x86.
        request.data = {c, static_cast<std::uint8_t>(*code >> 8),
                        static_cast<std::uint8_t>(*code & 0xFF)};
        // The channel and two bytes of CD2. HandleCMD98Answer reads bytes 0..2 with no length
        // check of its own and relies on this minimum.
        request.minAnswerData = 3;
        request.matches = [c](const Answer& answer) { return answer.data[0] == c; };
        request.what = kWhat;
        request.onAnswer = [this](const Answer& answer) { HandleCMD98Answer(answer); };
        request.onRefusal = [this](const Answer& answer) { HandleCMD98Error(answer); };
        // The engine may end the request after this window is gone, at the program's end.
        request.onStop = [this, c, alive = std::weak_ptr<bool>(alive_)](const ExchangeStop& stop) {
            // The weak pointer lets the token die with the form; a shared one held by the request
            // would keep it alive and make this test useless.
            if (!alive.expired()) {
                HandleCMD98Silence(stop, c);
            }
        };
        services_.engine.submit(std::move(request));
    });
}

void TfrmMinimunAutoSet::HandleCMD98Answer(const Answer& answer) {
    // CD2 comes high byte first in tenths: 0x02 0xC1 is 705, shown as 70.5.
    const auto tenths = static_cast<std::uint16_t>(answer.data[1] << 8 | answer.data[2]);
    services_.prompts.inform(
        kMessageCaption, "Блок КРТ установил новый параметр " + Cd2Text(tenths, separator()) + "пФ",
        PromptIcon::Information);
    if (readConstants_) {
        // The channel is taken from the answer, as the selector may have moved since the sending.
        readConstants_(answer.data[0]);
    }
}

// CMD98 is not sent again: the unit would work CD2 out anew from a newer reading. Whether it
// did is seen in its constants, so they are read, and the grid shows the unit's CD2.
void TfrmMinimunAutoSet::HandleCMD98Silence(const ExchangeStop& stop, std::uint8_t channel) {
    // These three stops end without a box or a new read here.
    if (stop.reason == StopReason::Cancelled || stop.reason == StopReason::NotSent ||
        stop.reason == StopReason::PortLost) {
        return;
    }
    // Any other stop except silence is left to the engine's report, again without reading the
    // constants.
    if (stop.reason != StopReason::NoAnswer) {
        services_.engine.report(stop, kWhat);
        return;
    }
    services_.prompts.inform(kMessageCaption,
                             ExchangeFailureText(stop, kWhat) + "\n" + kConstantsReadAgain,
                             PromptIcon::Error);
    if (readConstants_) {
        readConstants_(channel);
    }
}

void TfrmMinimunAutoSet::HandleCMD98Error(const Answer& answer) {
    // The reason is byte 1, so the length is checked before it is read; a shorter refusal shows
    // nothing.
    if (!answer.has(2)) {
        return;
    }
    // An unknown reason gives an empty text and therefore no box.
    if (const std::string text = RefusalText(answer.data[1]); !text.empty()) {
        services_.prompts.inform(kMessageCaption, text, PromptIcon::Error);
    }
}

} // namespace tl7r
