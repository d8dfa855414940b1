#include "core/blocks/number_text.h"

#include "core/foundation/handler_error.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tl7r {
namespace {

constexpr char kBackspace = '\b';

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<double> ParseReal(const std::string& text, char separator) {
    std::string plain = trimmed(text);
    std::size_t at = 0;
    if (at < plain.size() && (plain[at] == '-' || plain[at] == '+')) {
        ++at;
    }
    bool digits = false;
    bool point = false;
    for (std::size_t i = at; i < plain.size(); ++i) {
        char& c = plain[i];
        if (isDigit(c)) {
            digits = true;
        } else if ((c == separator || c == '.') && !point) {
            point = true;
            c = '.';
        } else {
            return std::nullopt;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    // from_chars takes no '+'.
    const char* first = plain.data() + (plain[0] == '+' ? 1 : 0);
    const char* last = plain.data() + plain.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc{} || end != last) {
        return std::nullopt;
    }
    return value;
}

double StrToFloat(const std::string& text, char separator) {
    if (const auto value = ParseReal(text, separator)) {
        return *value;
    }
    throw ConversionError("'" + text + "' не является допустимым числом");
}

std::string FloatText(double value, char separator, int digits) {
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::general, digits);
    if (error != std::errc{}) {
        return {};
    }
    std::string text(buffer.data(), end);
    if (text == "-0") {
        text = "0";
    }
    for (char& c : text) {
        if (c == '.') {
            c = separator;
        }
    }
    return text;
}

double RoundTo15Digits(double value) {
    if (value == 0.0 || !std::isfinite(value)) {
        return value;
    }
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::scientific, 14);
    double rounded = value;
    if (error == std::errc{}) {
        std::from_chars(buffer.data(), end, rounded);
    }
    return rounded;
}

std::uint16_t LowBits(double truncated, unsigned bits) {
    if (!std::isfinite(truncated)) {
        return 0; // beyond every field; what matters is that the user is told
    }
    const double modulus = std::ldexp(1.0, static_cast<int>(bits));
    double low = std::fmod(truncated, modulus);
    if (low < 0) {
        low += modulus;
    }
    return static_cast<std::uint16_t>(low);
}

bool NumberKeyAllowed(char key, char separator) {
    return isDigit(key) || key == kBackspace || key == '-' || key == '.' || key == separator;
}

} // namespace tl7r
