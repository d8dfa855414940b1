/*
 * Parses decimal text strictly into an int: TryStrToInt does the work and reports success, and
 * StrToInt turns a failure into a ConversionError.
 */
#include "core/foundation/conversions.h"

#include "core/foundation/handler_error.h"

#include <charconv>

namespace tl7r {

bool TryStrToInt(const std::string& text, int& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars accepts a minus but not a plus, so the plus is skipped here; without the
    // inner check "+-5" would read as -5.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return false;
        }
    }
    if (first == last) {
        return false;
    }
    int parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    // Stopping early ("12x") or overflowing int both fail, and value keeps what it held.
    if (error != std::errc{} || end != last) {
        return false;
    }
    value = parsed;
    return true;
}

std::string ConversionErrorText(const std::string& text) {
    return "'" + text + "' не является допустимым целым числом";
}

int StrToInt(const std::string& text) {
    int value = 0;
    if (!TryStrToInt(text, value)) {
        throw ConversionError(ConversionErrorText(text));
    }
    return value;
}

} // namespace tl7r
