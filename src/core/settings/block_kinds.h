#pragma once

#include "core/foundation/line_constants.h"
#include "core/protocol/command_names.h"
#include "core/protocol/commands.h"
#include "core/settings/settings_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tl7r {

// Every configuration block type the unit signs, in one list: what the catalogue, the image
// regions, the main menu, the block windows, the command-line tool and the simulator know of
// a block, they read from here. A new block type is one more kind and one more descriptor,
// then its codec, its window model and its view; what is still missing then fails the build
// (switches over BlockKind and BlockEditor have no default).

// In the order the command-line tool lists them.
enum class BlockKind : std::uint8_t { Common, Sensor, Table, Extended, Errors, Relays };

// The window that edits a block; several kinds may share one, as the tabs of the sensor
// constants do.
enum class BlockEditor : std::uint8_t { CommonSettings, SensorConstants, RelaySettings, Tables };

// A block that names itself on the line with no number.
inline constexpr int kNoLineNumber = -1;

struct BlockDescriptor {
    BlockKind kind;
    const char* name; // as the command-line tool names it: "common", "sensor"
    bool numbered;    // one per channel, 1..8
    // The number channel 1's block carries on the line; channel n's is n - 1 above it.
    int firstLineNumber;
    std::uint8_t writeCommand;
    std::uint8_t readCommand;
    std::uint8_t signatureCommand;
    // Travels page by page rather than in one frame.
    bool paged;
    // This build reads, writes and checks it on the line.
    bool onLine;
    // Channel 1's place in the settings image; the other channels' follow it, each of size.
    std::size_t offset;
    std::size_t size;
    // How the image comparison names the region; a numbered block's gets the channel after it.
    const char* regionName;
    BlockEditor editor;
};

inline constexpr auto kBlockDescriptors = std::to_array<BlockDescriptor>({
    {BlockKind::Common, "common", false, kNoLineNumber, cmd::CMD65, cmd::CMD66, cmd::CMD67, false,
     true, layout::kCommonSettingsOffset, layout::kCommonSettingsSize, "Общие настройки",
     BlockEditor::CommonSettings},
    {BlockKind::Sensor, "sensor", true, 0, cmd::CMD53, cmd::CMD54, cmd::CMD55, false, true,
     layout::kChannelConstantsOffset, layout::kChannelConstantsSize, "Константы канала ",
     BlockEditor::SensorConstants},
    {BlockKind::Table, "table", true, 1, cmd::CMD59, cmd::CMD60, cmd::CMD61, true, true,
     layout::kCalibrationTablesOffset, layout::kCalibrationTableSize, "Градуировочная таблица ",
     BlockEditor::Tables},
    {BlockKind::Extended, "extended", true, 11, cmd::CMD59, cmd::CMD60, cmd::CMD61, true, true,
     layout::kExtendedTablesOffset, layout::kExtendedTableSize, "Расширенная таблица ",
     BlockEditor::SensorConstants},
    {BlockKind::Errors, "errors", true, 0, cmd::CMD62, cmd::CMD63, cmd::CMD64, false, true,
     layout::kInstrumentalErrorOffset, layout::kInstrumentalErrorSize,
     "Инструментальные погрешности канала ", BlockEditor::SensorConstants},
    {BlockKind::Relays, "relays", false, kNoLineNumber, cmd::CMD68, cmd::CMD69, cmd::CMD70, false,
     true, layout::kRelayOutputsOffset, layout::kRelayOutputsSize, "Релейные выходы",
     BlockEditor::RelaySettings},
});

// The main menu item that opens an editor.
struct BlockEditorEntry {
    BlockEditor editor;
    const char* menuItem;
    const char* caption;
    // Hidden in this edition of the menu; the window is whole all the same.
    bool hidden;
};

inline constexpr auto kBlockEditors = std::to_array<BlockEditorEntry>({
    {BlockEditor::CommonSettings, "MMConnstBO", "Константы БО", false},
    {BlockEditor::SensorConstants, "MMConstSens", "Константы датчиков", false},
    {BlockEditor::RelaySettings, "MMRelaySettings", "Натройка выходов РЕЛЕ", false},
    {BlockEditor::Tables, "MMTarTab", "Градуировочные таблицы", true},
});

constexpr const BlockDescriptor& DescriptorOf(BlockKind kind) {
    return kBlockDescriptors[static_cast<std::size_t>(kind)];
}

constexpr const BlockEditorEntry& EditorEntryOf(BlockEditor editor) {
    return kBlockEditors[static_cast<std::size_t>(editor)];
}

// Bytes the block takes in the image over all its channels.
constexpr std::size_t ExtentOf(const BlockDescriptor& block) {
    return block.size * (block.numbered ? static_cast<std::size_t>(kChannelCount) : 1);
}

namespace block_kinds_check {

constexpr bool inOrder() {
    for (std::size_t i = 0; i < kBlockDescriptors.size(); ++i) {
        if (static_cast<std::size_t>(kBlockDescriptors[i].kind) != i) {
            return false;
        }
    }
    for (std::size_t i = 0; i < kBlockEditors.size(); ++i) {
        if (static_cast<std::size_t>(kBlockEditors[i].editor) != i) {
            return false;
        }
    }
    return true;
}

// The log names every command a block travels by, and an echoing converter may hand back
// any acknowledgement of a write as the request's own bytes.
constexpr bool commandsKnown() {
    for (const BlockDescriptor& block : kBlockDescriptors) {
        for (const std::uint8_t command :
             {block.writeCommand, block.readCommand, block.signatureCommand}) {
            if (!IsNamedCommand(command)) {
                return false;
            }
        }
        bool mayRepeat = false;
        for (const std::uint8_t command : cmd::kAnswerMayRepeatRequest) {
            mayRepeat = mayRepeat || command == block.writeCommand;
        }
        if (!mayRepeat) {
            return false;
        }
    }
    return true;
}

// Whole pages each, inside the image, none over another: what lies between them is the
// image's unused rest.
constexpr bool placesApart() {
    for (const BlockDescriptor& a : kBlockDescriptors) {
        if (a.offset % layout::kPageSize != 0 || a.size % layout::kPageSize != 0 ||
            a.offset + ExtentOf(a) > layout::kImageSize) {
            return false;
        }
        for (const BlockDescriptor& b : kBlockDescriptors) {
            if (a.kind != b.kind && a.offset < b.offset + ExtentOf(b) &&
                b.offset < a.offset + ExtentOf(a)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace block_kinds_check

static_assert(block_kinds_check::inOrder(), "descriptors and editors stand in enum order");
static_assert(block_kinds_check::commandsKnown(),
              "a block's commands need a name, and its write a place among the answers that "
              "may repeat the request");
static_assert(block_kinds_check::placesApart(), "blocks take whole pages of the image, apart");

} // namespace tl7r
