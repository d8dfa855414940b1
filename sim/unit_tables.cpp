// The unit's calibration and extended tables (paged), its instrumental error tables and its
// relay codes. All of them live in the settings image, so what one command writes the
// whole-image read carries, and the other way round.
#include "unit_model.h"

#include "core/foundation/line_constants.h"
#include "core/settings/crc16.h"
#include "core/settings/settings_layout.h"

#include <algorithm>
#include <optional>
#include <span>

namespace tl7r::sim {

namespace {

// Pages are numbered from 1 on the line; 11 pages of 128 bytes make 1408 bytes a table.
constexpr int tablePages = 11;
constexpr std::size_t tablePageSize = 128;
// Extended tables start here, so numbers 9 and 10 belong to neither group.
constexpr std::uint8_t firstExtendedTable = 11;
constexpr std::size_t mostErrorRows = 42;
constexpr std::size_t errorRowSize = 3;

// The CRC goes out high byte first: 0x12AB becomes 0x12, 0xAB.
Bytes signatureBytes(std::span<const std::uint8_t> block) {
    const std::uint16_t crc = CalcCrc16(block);
    return {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)};
}

// Calibration tables 1..8, extended tables 11..18; nothing for another number.
std::optional<std::size_t> tableOffset(std::uint8_t table) {
    if (table >= 1 && table <= kChannelCount) {
        return layout::calibrationTableOffset(table - 1U);
    }
    if (table >= firstExtendedTable && table < firstExtendedTable + kChannelCount) {
        return layout::extendedTableOffset(table - std::size_t{firstExtendedTable});
    }
    return std::nullopt;
}

// Expects the table number in byte 0 and the page in byte 1, and checks the length before reading
// either. Table 12, page 3 gives the start of the second extended table plus 2 * 128 = 256 bytes.
// A bad table or page gives nothing, which the page handlers turn into a refusal.
std::optional<std::size_t> pageOffset(const Bytes& data) {
    if (data.size() < 2 || data[1] < 1 || data[1] > tablePages) {
        return std::nullopt;
    }
    const auto table = tableOffset(data[0]);
    if (!table) {
        return std::nullopt;
    }
    return *table + (data[1] - 1U) * tablePageSize;
}

// Rows a stored count stands for: one never written (0xFF) is an empty table.
std::size_t errorRows(std::uint8_t count) {
    // Any count above 42 is treated like 0xFF, which keeps a stray byte in the image from
    // stretching the row span.
    return count > mostErrorRows ? 0 : count;
}

} // namespace

UnitModel::Answer UnitModel::onWriteTablePage(const Frame& request, Millis) {
    const auto at = pageOffset(request.data);
    // A write must carry exactly 2 + 128 = 130 bytes. This is settled before the copy, so a
    // refused request leaves the image untouched.
    if (!at || request.data.size() != 2 + tablePageSize) {
        return refuse(request, {});
    }
    std::copy(request.data.begin() + 2, request.data.end(),
              config_.image.begin() + static_cast<std::ptrdiff_t>(*at));
    return reply(request, {request.data[0], request.data[1]});
}

UnitModel::Answer UnitModel::onReadTablePage(const Frame& request, Millis) {
    const auto at = pageOffset(request.data);
    // Only the first two bytes matter here; a longer request is still answered.
    if (!at) {
        return refuse(request, {});
    }
    const auto from = config_.image.begin() + static_cast<std::ptrdiff_t>(*at);
    Bytes data{request.data[0], request.data[1]};
    data.insert(data.end(), from, from + static_cast<std::ptrdiff_t>(tablePageSize));
    return reply(request, std::move(data));
}

UnitModel::Answer UnitModel::onTableSignature(const Frame& request, Millis) {
    // The empty check has to come first, because the table number is read from byte 0.
    const auto at = request.data.empty() ? std::nullopt : tableOffset(request.data[0]);
    if (!at) {
        return refuse(request, {});
    }
    Bytes data{request.data[0]};
    // Computed from the image on each request and over the whole table, so a single page written
    // earlier already changes it.
    const Bytes signature =
        signatureBytes(std::span(config_.image).subspan(*at, layout::kTableSize));
    data.insert(data.end(), signature.begin(), signature.end());
    return reply(request, std::move(data));
}

// A table of more rows than the block holds, or of other bytes than its count says, is
// refused with 0xBE.
UnitModel::Answer UnitModel::onWriteErrorTable(const Frame& request, Millis) {
    const Bytes& d = request.data;
    // The channel counts from 0 here, unlike the table numbers above. The length must match the
    // row count exactly: two rows need 2 + 3 * 2 = 8 bytes.
    if (d.size() < 2 || d[0] >= kChannelCount || d[1] > mostErrorRows ||
        d.size() != 2 + errorRowSize * d[1]) {
        return refuse(request, {});
    }
    const auto at =
        config_.image.begin() + static_cast<std::ptrdiff_t>(layout::instrumentalErrorOffset(d[0]));
    // Clearing the block first keeps rows of a longer earlier table from surviving behind a
    // shorter new one.
    std::fill_n(at, layout::kInstrumentalErrorSize, std::uint8_t{0xFF});
    // The copy starts at the count byte, so the block holds the count followed by its rows,
    // without the channel.
    std::copy(d.begin() + 1, d.end(), at);
    return reply(request, {d[0]});
}

UnitModel::Answer UnitModel::onReadErrorTable(const Frame& request, Millis) {
    // A missing or out-of-range channel yields no frame at all, whereas the write handler builds a
    // refusal.
    if (request.data.empty() || request.data[0] >= kChannelCount) {
        return std::nullopt;
    }
    const auto block = std::span(config_.image)
                           .subspan(layout::instrumentalErrorOffset(request.data[0]),
                                    layout::kInstrumentalErrorSize);
    // The stored count is sent unchanged, even 0xFF; in that case no rows follow and the data is
    // just two bytes.
    Bytes data{request.data[0], block[0]};
    const auto rows = block.subspan(1, errorRowSize * errorRows(block[0]));
    data.insert(data.end(), rows.begin(), rows.end());
    return reply(request, std::move(data));
}

UnitModel::Answer UnitModel::onErrorTableSignature(const Frame& request, Millis) {
    if (request.data.empty() || request.data[0] >= kChannelCount) {
        return std::nullopt;
    }
    const auto block = std::span(config_.image)
                           .subspan(layout::instrumentalErrorOffset(request.data[0]),
                                    layout::kInstrumentalErrorSize);
    Bytes data{request.data[0]};
    // Covers the count byte and the rows in use, not the 0xFF filler: two rows give 7 bytes, a
    // table never written gives the single count byte.
    const Bytes signature = signatureBytes(block.first(1 + errorRowSize * errorRows(block[0])));
    data.insert(data.end(), signature.begin(), signature.end());
    return reply(request, std::move(data));
}

UnitModel::Answer UnitModel::onWriteRelays(const Frame& request, Millis) {
    // Relay codes are replaced all together; a partial set is refused.
    if (request.data.size() != kRelayCount) {
        return refuse(request, {});
    }
    std::copy(request.data.begin(), request.data.end(),
              config_.image.begin() + static_cast<std::ptrdiff_t>(layout::kRelayOutputsOffset));
    return reply(request, {});
}

// The request's data is not looked at, so this cannot be refused.
UnitModel::Answer UnitModel::onReadRelays(const Frame& request, Millis) {
    const auto from =
        config_.image.begin() + static_cast<std::ptrdiff_t>(layout::kRelayOutputsOffset);
    return reply(request, Bytes(from, from + kRelayCount));
}

UnitModel::Answer UnitModel::onRelaySignature(const Frame& request, Millis) {
    return reply(
        request,
        signatureBytes(std::span(config_.image).subspan(layout::kRelayOutputsOffset, kRelayCount)));
}

} // namespace tl7r::sim
