#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tl7r {

// Numbers as the block dialogs show and take them. The user's decimal separator is
// taken, and so is '.', which the key filters let through anyway; the C library's
// locale plays no part, so the Qt front end and the command-line tool agree.

// A real number: optional sign, digits, one separator, no exponent; blanks around it
// are ignored. Nothing else parses.
std::optional<double> ParseReal(const std::string& text, char separator);

// The same, throwing ConversionError for a text that does not parse.
double StrToFloat(const std::string& text, char separator);

// The shortest general form with at most `digits` significant digits (215.5, 0.1, 20).
std::string FloatText(double value, char separator, int digits = 15);

// x rounded to 15 significant decimal digits: the product 1.001 × 1000, which the
// machine holds as 1000.9999999999999, becomes 1001.
double RoundTo15Digits(double value);

// The low bits of a truncated number as a field of `bits` bits keeps them; negative
// numbers wrap as two's complement (−1 → 65535 in 16 bits).
std::uint16_t LowBits(double truncated, unsigned bits);

// Whether a typed character may go into a number field: digits, backspace, '-', '.',
// and the user's decimal separator.
bool NumberKeyAllowed(char key, char separator);

} // namespace tl7r
