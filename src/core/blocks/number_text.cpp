/*
 * Turns decimal text into numbers and back by two routes. ParseReal, FloatText and their helpers
 * go through double, while TypedUnits and FixedText count whole units of 10^-decimals in integers,
 * so a value typed into a ranged field meets no binary rounding. ShownTyped chains those two, and
 * RefusalText words the range for a text that was turned down. Nothing here keeps state: the
 * decimal separator comes in with the call.
 */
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

std::string trimmedText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<double> ParseReal(const std::string& text, char separator) {
    std::string plain = trimmedText(text);
    std::size_t at = 0;
    if (at < plain.size() && (plain[at] == '-' || plain[at] == '+')) {
        ++at;
    }
    bool digits = false;
    bool point = false;
    for (std::size_t i = at; i < plain.size(); ++i) {
        // A reference, so that a comma or the user's separator is rewritten as '.' in plain
        // itself, the one form from_chars reads: "+1,5" becomes "+1.5" and is converted from its
        // second character.
        char& c = plain[i];
        if (isDigit(c)) {
            digits = true;
        } else if ((c == separator || c == '.' || c == ',') && !point) {
            point = true;
            c = '.';
        } else {
            return std::nullopt;
        }
    }
    // Catches empty text, a lone sign and a lone separator. It also guarantees that plain[0]
    // exists for the sign check that follows.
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
    std::array<char, 400> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::general, digits);
    if (error != std::errc{}) {
        return {};
    }
    std::string text(buffer.data(), end);
    // The general format turns to an exponent for large or tiny numbers: 1234.6 at 3 digits gives
    // 1.23e+03. Reading that back yields 1230, which is then printed in fixed form; printing the
    // original value instead would bring back the digits just rounded off.
    if (text.find('e') != std::string::npos) {
        // The value as rounded to its digits, written out in full.
        double rounded = value;
        std::from_chars(text.data(), text.data() + text.size(), rounded);
        const auto fixed = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded,
                                         std::chars_format::fixed);
        if (fixed.ec != std::errc{}) {
            return {};
        }
        text.assign(buffer.data(), fixed.ptr);
    }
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

std::string HundredthsText(std::uint16_t hundredths, char separator) {
    std::string text = std::to_string(hundredths / 100);
    const unsigned fraction = hundredths % 100U;
    if (fraction != 0) {
        text += separator;
        // The tenths digit is written even when it is 0, otherwise 1205 would read 12.5 instead of
        // 12.05. A closing 0 is left out.
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) {
            text += static_cast<char>('0' + fraction % 10);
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
    // fmod keeps the sign of its first argument: -70000 in 16 bits leaves -4464, and adding 65536
    // gives 61072. The fraction has to be gone before the call, since -0.5 would come out as 65535
    // rather than 0.
    double low = std::fmod(truncated, modulus);
    if (low < 0) {
        low += modulus;
    }
    return static_cast<std::uint16_t>(low);
}

std::string Trimmed(const std::string& text) {
    return trimmedText(text);
}

bool NumberKeyAllowed(char key, char separator) {
    return isDigit(key) || key == kBackspace || key == '-' || key == '.' || key == ',' ||
           key == separator;
}

// Digits gather in units as if there were no separator, and the missing decimals are filled with
// zeros at the end. For "12,5" in hundredths the loop gives 125 with one decimal, and one more
// factor of 10 makes 1250.
std::optional<long long> TypedUnits(const std::string& text, const NumberRange& range) {
    const std::string plain = trimmedText(text);
    std::size_t at = 0;
    const bool negative = !plain.empty() && plain[0] == '-';
    if (!plain.empty() && (plain[0] == '-' || plain[0] == '+')) {
        ++at;
    }
    constexpr long long kLargest = 1'000'000'000'000LL; // beyond every field; no overflow
    long long units = 0;
    bool digits = false;
    bool point = false;
    int decimals = 0;
    for (; at < plain.size(); ++at) {
        const char c = plain[at];
        if (c == '.' || c == ',') {
            if (point || range.decimals == 0) {
                return std::nullopt;
            }
            point = true;
            continue;
        }
        if (!isDigit(c)) {
            return std::nullopt;
        }
        digits = true;
        if (point) {
            if (c == '0') {
                // Trailing zeros add nothing; they count only if a digit follows them.
                const auto rest = plain.find_first_not_of('0', at);
                if (rest == std::string::npos) {
                    break;
                }
            }
            // Surplus decimals are refused, not rounded: 1,25 does not fit a field of tenths,
            // while 1,200 does because the loop stops at its closing zeros.
            if (++decimals > range.decimals) {
                return std::nullopt;
            }
        }
        // Once units reaches kLargest it stops growing and further digits are dropped. The range
        // check then refuses it, provided the range limits stay below kLargest.
        if (units < kLargest) {
            units = units * 10 + (c - '0');
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    for (int i = decimals; i < range.decimals; ++i) {
        if (units < kLargest) {
            units *= 10;
        }
    }
    if (negative) {
        units = -units;
    }
    if (units < range.low || units > range.high) {
        return std::nullopt;
    }
    return units;
}

std::string FixedText(long long units, const NumberRange& range, char separator) {
    std::string text = std::to_string(units < 0 ? -units : units);
    const auto decimals = static_cast<std::size_t>(range.decimals > 0 ? range.decimals : 0);
    if (decimals > 0) {
        if (text.size() <= decimals) {
            // Pads so that a digit stands before the separator: -5 in hundredths goes from 5 to
            // 005, then 0,05, and the sign is put in front last.
            text.insert(0, decimals + 1 - text.size(), '0');
        }
        text.insert(text.size() - decimals, 1, separator);
    }
    return (units < 0 ? "-" : "") + text;
}

std::optional<std::string> ShownTyped(const std::string& text, const NumberRange& range,
                                      char separator) {
    if (const auto units = TypedUnits(text, range)) {
        return FixedText(*units, range, separator);
    }
    return std::nullopt;
}

namespace {

// As the refusal names a range: 0, not 0,000; 655,35.
std::string unitsText(long long units, int decimals, char separator) {
    std::string text = FixedText(units, NumberRange{units, units, decimals}, separator);
    if (decimals > 0) {
        // Zeros may be cut only behind a separator; a whole-number limit of 100 would otherwise
        // shrink to 1. With three decimals, 0 goes from "0,000" to "0," and then loses the
        // separator.
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == separator) {
            text.pop_back();
        }
    }
    return text;
}

} // namespace

std::string RefusalText(const std::string& field, const std::string& text, const NumberRange& range,
                        char separator) {
    std::string allowed = range.decimals == 0 ? "Допустимо целое число от " : "Допустимо число от ";
    allowed += unitsText(range.low, range.decimals, separator) + " до " +
               unitsText(range.high, range.decimals, separator);
    if (range.decimals > 0) {
        allowed += ", не более " + std::to_string(range.decimals) +
                   (range.decimals == 1 ? " знака" : " знаков") + " после запятой";
    }
    return "Поле \"" + field + "\": значение \"" + text + "\" не принято. " + allowed + ".";
}

} // namespace tl7r
