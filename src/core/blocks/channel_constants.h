#pragma once

#include "core/blocks/number_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

// The fourteen constants of one measuring channel as the unit stores them: field 0 one
// byte, fields 1 to 13 16-bit numbers high byte first, each the shown value times its
// scale.
namespace channel_constants {

inline constexpr std::size_t kFieldCount = 14;
inline constexpr std::size_t kBlockSize = 27;

// The four grids of the "Датчик" tab, top to bottom.
enum class Grid { Net, Electric, Extended, Signalisation };
inline constexpr std::size_t kGridCount = 4;

struct Field {
    Grid grid;
    int row;
    const char* caption;
    int scale;
    // The product with the scale is rounded to 15 significant digits before truncation.
    bool rounded;
    // Shown as a whole number rather than in the general form.
    bool whole;
};

extern const std::array<Field, kFieldCount> kFields;

inline constexpr int kCd2Field = 5;     // CD2, the dry product's capacitance
inline constexpr int kDensityField = 7; // Do
inline constexpr int kKdField = 8;

using Texts = std::array<std::string, kFieldCount>;
using Block = std::array<std::uint8_t, kBlockSize>;

struct EncodedField {
    double typed = 0.0;       // as parsed
    double truncated = 0.0;   // times the scale, truncated toward zero
    std::uint16_t stored = 0; // the low bits the field keeps
    bool beyond = false;      // truncated does not fit the field
};

// Parses and scales every field; throws ConversionError at the first text that is no
// number, so nothing is saved or sent.
std::array<EncodedField, kFieldCount> EncodeFields(const Texts& texts, char separator);
Block Encode(const Texts& texts, char separator);

// The texts of a stored block; block must hold at least kBlockSize bytes.
Texts Decode(std::span<const std::uint8_t> block, char separator);
std::string FieldText(std::size_t field, std::uint16_t stored, char separator);
// As the grids show them: every decimal the field's scale keeps, so a column's values line up
// and read back as the same bytes (K 100 → "0.100", CD1 1600 → "160.0").
Texts GridTexts(std::span<const std::uint8_t> block, char separator);

// What a field takes as typed: the values its bits hold, with the decimals its scale keeps
// (K in thousandths from 0 to 65.535; the sensor address a whole number from 0 to 255).
NumberRange TypedRange(std::size_t field);

// The 128 bytes of a block in the image: the 27 bytes, then 0xFF.
std::vector<std::uint8_t> Region(std::span<const std::uint8_t> block);

// One line per field the typed value does not fit, e.g.
// "Уставка минимум, %: -5 будет записано как 65531".
std::vector<std::string> BeyondFieldNotes(const Texts& texts, char separator);

// Kd, the temperature correction of density, by the product's density Do.
extern const std::array<double, 32> kKdByDensity;
double KdByDensity(double density);
// Kd as the dialog fills it in: general form, up to 6 significant digits.
std::string KdText(double kd, char separator);
// Kd as its cell shows it, with the decimals of the field (0.660).
std::string KdGridText(double kd, char separator);

} // namespace channel_constants
} // namespace tl7r
