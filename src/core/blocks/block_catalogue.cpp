/*
 * Answers what the rest of the program needs to know about a configuration block: its place in the
 * image, its number on the line, its signed bytes and the form of its requests and answers. Most
 * of this comes from the descriptor table, the rest from switches over the kind. Writes and
 * signatures both take their bytes from SignedBytes, so what is sent is what is signed. Requests
 * and answer checks share LineNumberOf, so they agree on whether a number byte is there. Nothing
 * here keeps state.
 */
#include "core/blocks/block_catalogue.h"

#include "core/blocks/channel_constants.h"
#include "core/blocks/common_block.h"
#include "core/blocks/instrumental_error.h"
#include "core/blocks/relay_codes.h"
#include "core/foundation/line_constants.h"
#include "core/settings/crc16.h"
#include "core/settings/settings_layout.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tl7r {
namespace {

constexpr std::size_t kSignatureBytes = 2;

std::size_t channelIndex(BlockId id) {
    // Throws for a channel outside 1..8, including the 0 of a unit-wide block, so that no offset
    // or line number is made from it.
    if (id.channel < 1 || id.channel > kChannelCount) {
        throw std::out_of_range("channel " + std::to_string(id.channel));
    }
    return static_cast<std::size_t>(id.channel - 1);
}

} // namespace

const BlockKindEntry& EntryOf(BlockKind kind) {
    // The kind's value is the index, so the table must stay in the order of the enum; a value
    // beyond the table throws.
    return kBlockDescriptors.at(static_cast<std::size_t>(kind));
}

std::span<const BlockKindEntry> BlockKinds() {
    return kBlockDescriptors;
}

std::vector<BlockId> SignedBlocks() {
    std::vector<BlockId> blocks;
    // Follows the table's order: two unit-wide kinds and four numbered ones with eight channels
    // give 2 + 4 * 8 = 34 blocks.
    for (const BlockKindEntry& entry : kBlockDescriptors) {
        if (!entry.numbered) {
            blocks.push_back({entry.kind, 0});
            continue;
        }
        for (int channel = 1; channel <= kChannelCount; ++channel) {
            blocks.push_back({entry.kind, channel});
        }
    }
    return blocks;
}

std::string BlockName(BlockId id) {
    const BlockKindEntry& entry = EntryOf(id.kind);
    return entry.numbered ? std::string(entry.name) + " " + std::to_string(id.channel) : entry.name;
}

std::optional<BlockId> BlockByName(const std::string& kind, const std::string& channel) {
    const auto found =
        std::find_if(kBlockDescriptors.begin(), kBlockDescriptors.end(),
                     [&](const BlockKindEntry& entry) { return kind == entry.name; });
    if (found == kBlockDescriptors.end()) {
        return std::nullopt;
    }
    if (!found->numbered) {
        // A unit-wide kind takes no channel: "common" with an empty text is found, "common" with
        // "1" is not.
        return channel.empty() ? std::optional(BlockId{found->kind, 0}) : std::nullopt;
    }
    int number = 0;
    const char* last = channel.data() + channel.size();
    // from_chars stops at the first character that is not a digit, so "3x" yields 3 with the end
    // short of the last character and is refused below.
    const auto [end, error] = std::from_chars(channel.data(), last, number);
    if (channel.empty() || error != std::errc{} || end != last || number < 1 ||
        number > kChannelCount) {
        return std::nullopt;
    }
    return BlockId{found->kind, number};
}

BlockPlace PlaceOf(BlockId id) {
    const BlockKindEntry& entry = EntryOf(id.kind);
    // Unit-wide blocks skip channelIndex, which would throw for their channel 0.
    const std::size_t channel = entry.numbered ? channelIndex(id) : 0;
    // The blocks of a kind lie back to back: channel 3 starts two block sizes after the kind's
    // offset.
    return {entry.offset + entry.size * channel, entry.size};
}

std::optional<std::uint8_t> LineNumberOf(BlockId id) {
    const BlockKindEntry& entry = EntryOf(id.kind);
    if (entry.firstLineNumber == kNoLineNumber) {
        return std::nullopt;
    }
    // Counts up from the number of channel 1: extended tables start at 11, so channel 8 gets 11 +
    // 7 = 18.
    return static_cast<std::uint8_t>(static_cast<std::size_t>(entry.firstLineNumber) +
                                     channelIndex(id));
}

std::span<const std::uint8_t> SignedBytes(BlockId id, std::span<const std::uint8_t> region) {
    std::size_t count = 0;
    switch (id.kind) {
    case BlockKind::Common:
        count = layout::kCommonSettingsDataSize;
        break;
    case BlockKind::Sensor:
        count = channel_constants::kBlockSize;
        break;
    case BlockKind::Table:
    case BlockKind::Extended:
        count = layout::kTableSize;
        break;
    case BlockKind::Errors:
        // A table never written signs its count byte as held: instrumental_error.h.
        count = instrumental_error::TableSize(region);
        break;
    case BlockKind::Relays:
        count = kRelayCount;
        break;
    }
    // A region shorter than the kind's count is used as far as it goes, so the span does not run
    // past its end.
    return region.first(std::min(count, region.size()));
}

std::uint16_t SignatureOf(BlockId id, std::span<const std::uint8_t> region) {
    return CalcCrc16(SignedBytes(id, region));
}

std::vector<std::uint8_t> NumberRequestData(BlockId id) {
    if (const auto number = LineNumberOf(id)) {
        return {*number};
    }
    return {};
}

std::vector<std::uint8_t> WriteRequestData(BlockId id, std::span<const std::uint8_t> region) {
    std::vector<std::uint8_t> data = NumberRequestData(id);
    const auto block = SignedBytes(id, region);
    // The number goes in front of the block: for extended table 3 the data is 13 and then the
    // signed bytes. A unit-wide block starts with its own first byte.
    data.insert(data.end(), block.begin(), block.end());
    return data;
}

bool AnswerNames(BlockId id, const Answer& answer) {
    const auto number = LineNumberOf(id);
    // A block without a number accepts any answer. The length is checked first, so an empty answer
    // is refused without reading it.
    return !number || (answer.has(1) && answer.data[0] == *number);
}

std::size_t SignatureAnswerData(BlockId id) {
    // Three bytes for a block with a line number, two for a unit-wide one.
    return (LineNumberOf(id) ? 1 : 0) + kSignatureBytes;
}

std::uint16_t UnitSignature(BlockId id, const Answer& answer) {
    const std::size_t at = LineNumberOf(id) ? 1 : 0;
    // High byte first: 0x12 and 0x34 give 0x1234. The length is not checked here, so the answer
    // must already hold the bytes SignatureAnswerData asks for.
    return static_cast<std::uint16_t>(answer.data[at] << 8 | answer.data[at + 1]);
}

// The relay codes carry no number; the first code is the least an answer holds.
std::size_t ReadAnswerMinData(BlockId) {
    return 1;
}

// The number in front is dropped without being compared; whether the answer belongs to this block
// is for AnswerNames to say.
std::optional<std::vector<std::uint8_t>> RegionFromReadAnswer(BlockId id, const Answer& answer) {
    switch (id.kind) {
    case BlockKind::Common:
        // Only the flags byte means anything; what follows it is not looked at.
        if (!answer.has(1)) {
            return std::nullopt;
        }
        return common_block::Region(answer.data[0]);
    case BlockKind::Sensor:
        // The length must be exact, the number plus one whole block, so a longer answer is refused
        // too.
        if (answer.data.size() != 1 + channel_constants::kBlockSize) {
            return std::nullopt;
        }
        return channel_constants::Region(answer.data.subspan(1));
    case BlockKind::Errors: {
        // Skipping the number needs at least one data byte, the minimum ReadAnswerMinData gives.
        // An empty region means the rest was not a valid table.
        auto region = instrumental_error::RegionOfTable(answer.data.subspan(1));
        if (region.empty()) {
            return std::nullopt;
        }
        return region;
    }
    case BlockKind::Relays:
        // A copy of the block must hold every relay; a dialog may take fewer (BlockDialog).
        if (answer.data.size() < kRelayCount) {
            return std::nullopt;
        }
        // Codes beyond the last relay are cut off, so a longer answer still gives a region of the
        // right format.
        return relay_codes::Region(answer.data.first(kRelayCount));
    case BlockKind::Table:
    case BlockKind::Extended:
        // Eleven pages, not one answer: table_transfer.h.
        break;
    }
    return std::nullopt;
}

} // namespace tl7r
