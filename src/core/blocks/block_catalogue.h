#pragma once

#include "core/protocol/answer.h"
#include "core/settings/block_kinds.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

// Every configuration block the unit signs, as the list in block_kinds.h describes it. The
// configurator's dialogs and the command-line tool both build their requests from here, so
// the bytes match.

using BlockKindEntry = BlockDescriptor;

struct BlockId {
    BlockKind kind = BlockKind::Common;
    int channel = 0; // 1..8 for the numbered kinds, 0 otherwise

    static BlockId Common() { return {BlockKind::Common, 0}; }
    static BlockId Sensor(int channel) { return {BlockKind::Sensor, channel}; }
    bool operator==(const BlockId&) const = default;
};

struct BlockPlace {
    std::size_t offset = 0;
    std::size_t size = 0;
};

const BlockKindEntry& EntryOf(BlockKind kind);
// The kinds in the order the command-line tool lists them.
std::span<const BlockKindEntry> BlockKinds();
// Every signed block in that order: common; sensor 1..8; table 1..8; extended 1..8;
// errors 1..8; relays.
std::vector<BlockId> SignedBlocks();

// "common", "sensor 3".
std::string BlockName(BlockId id);
// From "sensor" and "3"; nothing for a kind or channel that does not exist.
std::optional<BlockId> BlockByName(const std::string& kind, const std::string& channel);

BlockPlace PlaceOf(BlockId id);
// The byte naming the block on the line: channel index 0..7, channel number 1..8 for
// calibration tables, 11..18 for extended tables; none for the unit-wide blocks.
std::optional<std::uint8_t> LineNumberOf(BlockId id);

// The bytes the signature runs over, out of the block's region as the image holds it.
std::span<const std::uint8_t> SignedBytes(BlockId id, std::span<const std::uint8_t> region);
std::uint16_t SignatureOf(BlockId id, std::span<const std::uint8_t> region);

// Request data: the write carries the line number and the signed bytes; the read and the
// signature request only the line number.
std::vector<std::uint8_t> WriteRequestData(BlockId id, std::span<const std::uint8_t> region);
std::vector<std::uint8_t> NumberRequestData(BlockId id);

// A read answer names the block asked for (where it carries a number at all): the number
// says where the block goes. Acknowledgements and signature answers are not looked at this
// way, whatever they carry in front: the signature itself proves what the unit holds.
bool AnswerNames(BlockId id, const Answer& answer);
// Data bytes a signature answer needs, and the signature it carries (after the number's
// place where the block has one, whatever that byte holds).
std::size_t SignatureAnswerData(BlockId id);
std::uint16_t UnitSignature(BlockId id, const Answer& answer);
// Data bytes a read answer needs at least: the block's number, or for the common block its
// flags.
std::size_t ReadAnswerMinData(BlockId id);

// The region as the configurator stores it after reading the block from the unit; nothing
// when the answer is not of the block's format.
std::optional<std::vector<std::uint8_t>> RegionFromReadAnswer(BlockId id, const Answer& answer);

} // namespace tl7r
