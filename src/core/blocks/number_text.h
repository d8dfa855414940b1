#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tl7r {

// Numbers as the block dialogs show and take them. Both ',' and '.' separate decimals
// whatever the user's setting is: people type the comma under an English locale and the
// point under a Russian one, and neither may be dropped or misread. The C library's
// locale plays no part, so the Qt front end and the command-line tool agree.

// A real number: optional sign, digits, one separator (the user's, ',' or '.'), no
// exponent; blanks around it are ignored. Nothing else parses.
std::optional<double> ParseReal(const std::string& text, char separator);

// The same, throwing ConversionError for a text that does not parse.
double StrToFloat(const std::string& text, char separator);

// The shortest form with at most `digits` significant digits (215.5, 0.1, 20), never with
// an exponent: every text shown goes back into a field, which takes no exponent
// (1230, not 1.23e+03).
std::string FloatText(double value, char separator, int digits = 15);

// A stored number of hundredths exactly, with the decimals it needs (1234 → 12.34,
// 150 → 1.5, 65535 → 655.35, 1 → 0.01, 0 → 0).
std::string HundredthsText(std::uint16_t hundredths, char separator);

// x rounded to 15 significant decimal digits: the product 1.001 × 1000, which the
// machine holds as 1000.9999999999999, becomes 1001.
double RoundTo15Digits(double value);

// The low bits of a truncated number as a field of `bits` bits keeps them; negative
// numbers wrap as two's complement (−1 → 65535 in 16 bits).
std::uint16_t LowBits(double truncated, unsigned bits);

// Whether a typed character may go into a number field: digits, backspace, '-', '.', ','
// and the user's decimal separator.
bool NumberKeyAllowed(char key, char separator);

// What a number field holds: whole numbers of 10^-decimals from low to high (a field of
// hundredths from 0 to 655.35 is {0, 65535, 2}).
struct NumberRange {
    long long low = 0;
    long long high = 0;
    int decimals = 0;
};

// A unit address: one byte on the line.
inline constexpr NumberRange kUnitAddresses{0, 255, 0};

// The text as the field's units, exactly (no floating point in between): "0,2" and "0.2"
// in a field of thousandths are both 200. Nothing for a text the field does not hold as it
// stands: no number, two separators, more decimals than the field keeps, a separator at all
// where a whole number goes, or a value outside the range. Blanks around it are ignored.
std::optional<long long> TypedUnits(const std::string& text, const NumberRange& range);

// Units as a column shows them: with every decimal the field keeps, so that 12 and 12.1 line
// up as 12,00 and 12,10 and the text reads back as the same units (1200 in a field of
// hundredths → "12,00", -5 in whole numbers → "-5").
std::string FixedText(long long units, const NumberRange& range, char separator);

// A typed text as its column shows it once taken: its units in FixedText; nothing for a text
// the field does not hold (TypedUnits).
std::optional<std::string> ShownTyped(const std::string& text, const NumberRange& range,
                                      char separator);

// The text without the blanks around it, as a cell keeps what was typed.
std::string Trimmed(const std::string& text);

// The refusal of a typed text: the field, the text and what the field takes, e.g.
// "Поле \"Уставка минимум, %\": значение \"5,5\" не принято. Допустимо целое число от 0
// до 65535."
std::string RefusalText(const std::string& field, const std::string& text, const NumberRange& range,
                        char separator);

} // namespace tl7r
