/*
 * Converts the constants of one measuring channel between dialog texts and the packed bytes the
 * unit stores, with kFields describing the layout for both directions. EncodeFields parses, scales
 * and range-checks; Encode packs its results and BeyondFieldNotes turns the same results into
 * warnings, so the two agree on what will be stored. Decode and GridTexts both read bytes through
 * storedAt and differ in how they format the number.
 */
#include "core/blocks/channel_constants.h"

#include "core/blocks/number_text.h"
#include "core/settings/settings_layout.h"

#include <algorithm>
#include <cmath>

namespace tl7r::channel_constants {
namespace {

constexpr int kDensityRows = 32;
constexpr double kFirstDensityLimit = 700.0;
constexpr double kDensityStep = 10.0;
constexpr double kHighestTabledDensity = 1000.0;
constexpr int kKdDigits = 6;

unsigned fieldBits(std::size_t field) {
    return field == 0 ? 8U : 16U;
}

} // namespace

// The index in this array fixes where a constant lies in the block, and kCd2Field, kDensityField
// and kKdField are such indexes, so moving an entry changes the stored format. The row number
// plays no part in the encoding.
const std::array<Field, kFieldCount> kFields{{
    {Grid::Net, 0, "Сетевой адрес основного датчика", 1, false, true},
    {Grid::Net, 1, "Время ожидания ответа от датчика, мс", 1, false, true},
    {Grid::Electric, 0, "T01, параметр платы", 1, true, false},
    {Grid::Electric, 1, "CK1, параметр платы", 10, true, false},
    {Grid::Electric, 2, "CD1, эл. емкость фторопластовой оболочки, пФ", 10, true, false},
    {Grid::Electric, 3, "CD2, эл. емкость сухого мазута, пФ", 10, true, false},
    {Grid::Electric, 4, "К, передаточный кэффициент, у.е.", 1000, true, false},
    {Grid::Extended, 0, "Do, Паспортная плотность продукта при 20 град. С, кг/м3", 10, true, false},
    {Grid::Extended, 1, "Kd, Температурная поправка для плотности, кг/м3", 1000, true, false},
    {Grid::Extended, 2, "TCD1, Коэффициент температурной коррекции СD1", 1000, true, false},
    {Grid::Extended, 3, "TCD2, Коэффициент температурной коррекции СD2", 1000, true, false},
    {Grid::Signalisation, 0, "Уставка минимум, %", 1, false, false},
    {Grid::Signalisation, 1, "Уставка максимум, %", 1, false, false},
    {Grid::Signalisation, 2, "Уставка аварийный максимум, %", 1, false, false},
}};

const std::array<double, 32> kKdByDensity{
    0.91,  0.897, 0.884, 0.87,  0.857, 0.844, 0.831, 0.818, 0.805, 0.792, 0.778,
    0.765, 0.752, 0.738, 0.725, 0.712, 0.699, 0.686, 0.673, 0.66,  0.647, 0.633,
    0.62,  0.607, 0.594, 0.581, 0.567, 0.554, 0.541, 0.528, 0.515, 0.0,
};

std::array<EncodedField, kFieldCount> EncodeFields(const Texts& texts, char separator) {
    std::array<EncodedField, kFieldCount> fields{};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field& layout = kFields[i];
        EncodedField& field = fields[i];
        field.typed = StrToFloat(texts[i], separator);
        double scaled = field.typed * layout.scale;
        // Many decimal values have no exact binary form: 1.005 × 1000 comes out as
        // 1004.9999999999999, which truncation alone would turn into 1004. Rounding to 15 digits
        // first gives 1005.
        if (layout.rounded) {
            scaled = RoundTo15Digits(scaled);
        }
        field.truncated = std::trunc(scaled);
        const unsigned bits = fieldBits(i);
        field.stored = LowBits(field.truncated, bits);
        // Written as a negated range test so that a NaN, which fails both comparisons, also counts
        // as beyond.
        field.beyond =
            !(field.truncated >= 0.0 && field.truncated < std::ldexp(1.0, static_cast<int>(bits)));
    }
    return fields;
}

Block Encode(const Texts& texts, char separator) {
    const auto fields = EncodeFields(texts, separator);
    Block block{};
    block[0] = static_cast<std::uint8_t>(fields[0].stored);
    // Field 0 takes one byte, so field i starts at byte 2·i - 1: Kd, field 8, lies in bytes 15 and
    // 16, and 0.805 is kept there as 805, that is 0x03 0x25.
    for (std::size_t i = 1; i < kFieldCount; ++i) {
        block[2 * i - 1] = static_cast<std::uint8_t>(fields[i].stored >> 8);
        block[2 * i] = static_cast<std::uint8_t>(fields[i].stored & 0xFF);
    }
    return block;
}

std::string FieldText(std::size_t field, std::uint16_t stored, char separator) {
    const Field& layout = kFields.at(field);
    if (layout.whole) {
        return std::to_string(stored);
    }
    // Multiplied by the reciprocal, as the unit's own tools show it: 2155 × 0.1 is
    // 215.50000000000003, which 15 digits turn into 215.5.
    const double shown = stored * (1.0 / layout.scale);
    return FloatText(shown, separator);
}

NumberRange TypedRange(std::size_t field) {
    int decimals = 0;
    for (int scale = kFields.at(field).scale; scale >= 10; scale /= 10) {
        ++decimals;
    }
    return NumberRange{0, (1LL << fieldBits(field)) - 1, decimals};
}

namespace {

// Mirrors the layout Encode writes. The index is not checked, so block must reach the field's last
// byte.
std::uint16_t storedAt(std::span<const std::uint8_t> block, std::size_t field) {
    return field == 0 ? block[0]
                      : static_cast<std::uint16_t>(block[2 * field - 1] << 8 | block[2 * field]);
}

} // namespace

Texts Decode(std::span<const std::uint8_t> block, char separator) {
    Texts texts;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        texts[i] = FieldText(i, storedAt(block, i), separator);
    }
    return texts;
}

Texts GridTexts(std::span<const std::uint8_t> block, char separator) {
    Texts texts;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        texts[i] = FixedText(storedAt(block, i), TypedRange(i), separator);
    }
    return texts;
}

std::vector<std::uint8_t> Region(std::span<const std::uint8_t> block) {
    std::vector<std::uint8_t> region(layout::kChannelConstantsSize, 0xFF);
    std::copy_n(block.begin(), kBlockSize, region.begin());
    return region;
}

std::vector<std::string> BeyondFieldNotes(const Texts& texts, char separator) {
    const auto fields = EncodeFields(texts, separator);
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (fields[i].beyond) {
            // The typed text is quoted as it stands, next to what its kept bits read back as: 300
            // for the one-byte sensor address is announced as 44.
            notes.push_back(std::string(kFields[i].caption) + ": " + texts[i] +
                            " будет записано как " + FieldText(i, fields[i].stored, separator));
        }
    }
    return notes;
}

double KdByDensity(double density) {
    double kd = 0.0;
    if (density > kHighestTabledDensity) {
        kd = kKdByDensity[kDensityRows - 1];
    }
    for (int i = 0; i < kDensityRows; ++i) {
        // The comparison is strict, so a density on a limit belongs to the next row: 800 fails
        // against 800, passes against 810 and gives 0.765.
        if (density < kFirstDensityLimit + kDensityStep * i) {
            return kKdByDensity[static_cast<std::size_t>(i)];
        }
    }
    return kd;
}

std::string KdText(double kd, char separator) {
    return FloatText(kd, separator, kKdDigits);
}

std::string KdGridText(double kd, char separator) {
    const NumberRange range = TypedRange(kKdField);
    // FixedText takes whole stored units, so Kd is scaled to thousandths first; llround picks the
    // nearest one, where truncation could lose a unit to a product just under the whole number.
    return FixedText(std::llround(kd * std::pow(10.0, range.decimals)), range, separator);
}

} // namespace tl7r::channel_constants
