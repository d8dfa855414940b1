#pragma once

#include "core/foundation/conversions.h"
#include "core/util/signal.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tl7r {

// The address the PC sends its requests to, as the user, the settings or the address
// pick-up gave it. The status bar shows the text; the line gets the low 8 bits of the
// number (256 goes out as 0), and a text that is no number fails the next request.
class UnitAddress {
public:
    void set(const std::string& text) {
        text_ = text;
        int number = 0;
        number_ = TryStrToInt(text, number) ? std::optional<int>(number) : std::nullopt;
        changed.notify();
    }
    const std::string& text() const { return text_; }
    std::optional<int> number() const { return number_; }
    // Throws ConversionError when the text is no number.
    std::uint8_t byte() const {
        const int number = number_ ? *number_ : StrToInt(text_);
        return static_cast<std::uint8_t>(static_cast<unsigned>(number) & 0xFFU);
    }

    Signal<> changed;

private:
    std::string text_;
    std::optional<int> number_;
};

} // namespace tl7r
