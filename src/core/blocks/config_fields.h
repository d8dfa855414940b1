#pragma once

#include "core/settings/block_kinds.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// A block of the settings image as named values in engineering units, for a text form of the
// configuration a person can read, compare and keep under version control. The block codecs
// do the scaling; this only names their fields and says which bytes they cover, so whatever
// no field names travels as it is and nothing of the image is lost.
namespace tl7r::config_fields {

// Rows: a table, each row a pair of whole numbers (a level and a volume). DecimalRows: a
// table whose rows are numbers with decimals, each kept as its text, the caption naming the
// columns as "heading; heading".
enum class ValueType { Boolean, Number, Text, Rows, DecimalRows };

using Row = std::pair<long long, long long>;
using DecimalRow = std::vector<std::string>;

struct FieldValue {
    std::string key;     // short and stable: "kd", "purpose_3"
    std::string caption; // as the dialog names the field
    ValueType type = ValueType::Number;
    // A number with '.' as its decimal separator, "true"/"false", or the text itself.
    std::string text;
    std::vector<Row> rows;
    // Initialised so that a field given without it, as before it existed, needs no change.
    std::vector<DecimalRow> decimalRows{};
};

// The fields of one channel's (or the only) block, in image order; empty for a kind no
// field of which is named yet.
std::vector<FieldValue> Decode(BlockKind kind, std::span<const std::uint8_t> block);

// Writes the named fields into block, leaving the bytes they do not cover as they are. values
// must hold every key Decode gives, in any order, and nothing else; the first that is missing,
// unknown or out of range is returned as its key and the reason, and block is then left as
// it came.
struct FieldError {
    FieldError(std::string k, std::string r, std::size_t n = 0)
        : key(std::move(k)), reason(std::move(r)), row(n) {}
    std::string key;
    std::string reason;
    std::size_t row; // of a table's rows, from 1; 0 for the field as a whole
};
std::optional<FieldError> Encode(BlockKind kind, const std::vector<FieldValue>& values,
                                 std::span<std::uint8_t> block);

// Which bytes of a block the named fields cover in every block of the kind; the rest of the
// block is kept as hex.
std::vector<bool> Covered(BlockKind kind);
// The same over the whole settings image, every channel's block included.
std::vector<bool> CoveredImage();

// A block whose fields cover more or less of it by what it holds: an instrumental error table
// covers its count byte and the rows it counts, and nothing of a table never written, whose
// count byte no field can say.
bool CoverageVaries(BlockKind kind);
std::vector<bool> Covered(BlockKind kind, std::span<const std::uint8_t> block);
// Over the whole image as it stands.
std::vector<bool> CoveredImage(std::span<const std::uint8_t> image);

} // namespace tl7r::config_fields
