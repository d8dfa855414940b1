#include "cli/block_commands.h"

#include "app/platform/qt_clock.h"
#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/settings_file_error.h"
#include "core/blocks/block_catalogue.h"
#include "core/blocks/block_pattern.h"
#include "core/blocks/block_store.h"
#include "core/blocks/channel_constants.h"
#include "core/blocks/clock_record.h"
#include "core/blocks/instrumental_error.h"
#include "core/blocks/minimum_auto_set_form.h"
#include "core/blocks/table_transfer.h"
#include "core/foundation/handler_error.h"
#include "core/foundation/line_constants.h"
#include "core/protocol/commands.h"

#include <QEventLoop>
#include <QTimer>

#include <filesystem>
#include <optional>
#include <utility>
#include <variant>

namespace tl7r::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kUnsupportedFormat = 0x20;

std::optional<fs::path> fileArgument(const std::vector<std::string>& args, std::size_t at) {
    if (args.size() > at + 1) {
        throw usageError("unexpected argument: " + args[at + 1]);
    }
    return args.size() == at + 1 ? std::optional(PathFromUtf8(args[at])) : std::nullopt;
}

fs::path settingsFile(CommandContext& c, const std::optional<fs::path>& given) {
    return given ? *given : SettingsFileName(c.settingsFolder(), c.line.address());
}

// The file the configurator would have made is made here too, and the user hears of it.
void tellIfMade(CommandContext& c, const SettingsFileResult& result) {
    if (result.fileWasMissing && result.ok()) {
        c.progress << "created " << Utf8OfPath(result.file) << " with the default settings\n";
    }
}

std::vector<std::uint8_t> storedRegion(CommandContext& c, const fs::path& file, BlockId id) {
    std::vector<std::uint8_t> region;
    const SettingsFileResult read = LoadBlock(file, id, region);
    tellIfMade(c, read);
    if (!read) {
        throw SettingsFileError(read);
    }
    return region;
}

// "common, sensor N, ..., errors N or relays": the blocks a command may name.
std::string blockChoices() {
    const auto kinds = BlockKinds();
    std::string text;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0) {
            text += i + 1 == kinds.size() ? " or " : ", ";
        }
        text += kinds[i].name;
        if (kinds[i].numbered) {
            text += " N";
        }
    }
    return text;
}

// "common", or "sensor N" and the like: the block named at the front of the arguments, and
// how many arguments it took.
std::pair<BlockId, std::size_t> blockArgument(const std::vector<std::string>& args) {
    if (args.empty()) {
        throw usageError("which block? " + blockChoices());
    }
    const auto kinds = BlockKinds();
    const auto entry = std::find_if(kinds.begin(), kinds.end(), [&](const BlockKindEntry& each) {
        return args[0] == each.name;
    });
    if (entry == kinds.end()) {
        throw usageError("unknown block: " + args[0]);
    }
    const std::size_t taken = entry->numbered ? 2 : 1;
    const std::string channel = entry->numbered && args.size() > 1 ? args[1] : std::string();
    const auto id = BlockByName(args[0], channel);
    if (!id) {
        throw usageError("block " + args[0] + " needs a channel from 1 to 8");
    }
    if (!entry->onLine) {
        throw usageError("block " + args[0] + " cannot be carried by this version yet");
    }
    return {*id, taken};
}

// The unit's signature of a block; throws for a unit that stays silent or refuses.
std::uint16_t unitSignature(CommandContext& c, BlockId id) {
    ExchangeRequest request;
    request.command = EntryOf(id.kind).signatureCommand;
    request.data = NumberRequestData(id);
    request.minAnswerData = SignatureAnswerData(id);
    const OwnedAnswer answer = c.line.answerOf(c.line.exchange(std::move(request)), BlockName(id));
    return UnitSignature(id, answer.view());
}

void verify(CommandContext& c, const std::optional<fs::path>& given) {
    const fs::path file = settingsFile(c, given);
    bool allMatch = true;
    for (const BlockId id : SignedBlocks()) {
        const std::string name = BlockName(id);
        if (!EntryOf(id.kind).onLine) {
            c.out << name << ": пропущен\n";
            continue;
        }
        const auto region = storedRegion(c, file, id);
        const bool match = unitSignature(c, id) == SignatureOf(id, region);
        allMatch = allMatch && match;
        c.out << name << (match ? ": совпадает" : ": не совпадает") << std::endl;
    }
    if (!allMatch) {
        throw CliError(ExitStatus::refused, "the unit's blocks differ from " + Utf8OfPath(file));
    }
}

// After a write: the unit's signature of the block, or an error that says the block went out
// but is not known to have arrived.
std::uint16_t signatureAfterWrite(CommandContext& c, BlockId id) {
    try {
        return unitSignature(c, id);
    } catch (const CliError& error) {
        throw CliError(error.status(),
                       BlockName(id) + " was sent but could not be verified: " + error.what());
    }
}

// Every page must come whole and name the table asked; the page byte is not looked at. What
// the pages brought goes into the file only when its signature is the unit's, so a table
// pieced together from a late, repeated or garbled page never passes for the unit's.
std::vector<std::uint8_t> readTablePages(CommandContext& c, BlockId id) {
    namespace tp = table_pages;
    const std::uint8_t table = *LineNumberOf(id);
    std::vector<std::uint8_t> region;
    for (int page = 1; page <= tp::kPages; ++page) {
        ExchangeRequest request;
        request.command = EntryOf(id.kind).readCommand;
        request.data = tp::ReadRequestData(table, page);
        request.minAnswerData = tp::kPageHeader + tp::kPageSize;
        request.longestAnswerData = tp::kPageHeader + tp::kPageSize;
        request.matches = [table](const Answer& answer) { return tp::NamesTable(answer, table); };
        const OwnedAnswer answer = c.line.answerOf(
            c.line.exchange(std::move(request)), BlockName(id) + ", page " + std::to_string(page));
        region.insert(region.end(), answer.data.begin() + tp::kPageHeader,
                      answer.data.begin() + tp::kPageHeader + tp::kPageSize);
    }
    std::uint16_t unit = 0;
    try {
        unit = unitSignature(c, id);
    } catch (const CliError& error) {
        throw CliError(error.status(), BlockName(id) +
                                           " was read but could not be verified; the file was "
                                           "not changed: " +
                                           error.what());
    }
    if (unit != SignatureOf(id, region)) {
        throw CliError(ExitStatus::refused,
                       BlockName(id) + " as read differs from the unit's signature; the file "
                                       "was not changed");
    }
    return region;
}

// The unit takes each page into its memory after acknowledging it, so the next one waits.
void pause(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void writeTablePages(CommandContext& c, BlockId id, std::span<const std::uint8_t> region) {
    namespace tp = table_pages;
    const std::uint8_t table = *LineNumberOf(id);
    for (int page = 1; page <= tp::kPages; ++page) {
        if (page > 1) {
            pause(std::chrono::milliseconds(tp::kPageGapMs));
        }
        ExchangeRequest request;
        request.command = EntryOf(id.kind).writeCommand;
        request.data = tp::WriteRequestData(table, page, region);
        // Whatever the acknowledgement holds: the signature at the end tells what arrived.
        request.longestAnswerData = tp::kPageHeader;
        c.line.answerOf(c.line.exchange(std::move(request)),
                        BlockName(id) + ", page " + std::to_string(page));
    }
}

// A file that is there but is not one whole image, or one that could not be made, is refused
// before the line is used: the block read would only be lost when the save refuses it.
void refuseUnlessWhole(const fs::path& file) {
    const SettingsFileResult whole = CheckWholeSettingsFile(file);
    if (whole.failure == SettingsFileFailure::Missing) {
        RefuseUnwritable(file);
    } else if (!whole) {
        throw SettingsFileError(whole);
    }
}

void read(CommandContext& c, BlockId id, const std::optional<fs::path>& given) {
    const fs::path file = settingsFile(c, given);
    const std::string name = BlockName(id);
    refuseUnlessWhole(file);
    if (EntryOf(id.kind).paged) {
        const auto region = readTablePages(c, id);
        const SettingsFileResult saved = SaveBlock(file, id, region, app::QtClock().now());
        tellIfMade(c, saved);
        if (!saved) {
            throw SettingsFileError(saved);
        }
        TellWhereWritten(c.out, saved);
        c.out << name << ": прочитан, " << kClosingSignatureMatches << '\n';
        return;
    }
    ExchangeRequest request;
    request.command = EntryOf(id.kind).readCommand;
    request.data = NumberRequestData(id);
    request.minAnswerData = ReadAnswerMinData(id);
    request.matches = [id](const Answer& answer) { return AnswerNames(id, answer); };
    const OwnedAnswer answer = c.line.answerOf(c.line.exchange(std::move(request)), name);
    const auto region = RegionFromReadAnswer(id, answer.view());
    if (!region) {
        throw CliError(ExitStatus::refused, "the answer to CMD" + std::to_string(request.command) +
                                                " (" + name + ") is not of the block's format: " +
                                                std::to_string(answer.data.size()) + " data bytes");
    }
    const SettingsFileResult saved = SaveBlock(file, id, *region, app::QtClock().now());
    tellIfMade(c, saved);
    if (!saved) {
        throw SettingsFileError(saved);
    }
    TellWhereWritten(c.out, saved);
    c.out << name << ": прочитан\n";
}

CliError refusalError(BlockId id, const OwnedAnswer& refusal) {
    std::string text = "unit refused CMD" + std::to_string(EntryOf(id.kind).writeCommand) + " (" +
                       BlockName(id) + ")";
    if (!refusal.data.empty() && refusal.data[0] == kUnsupportedFormat) {
        text += ": it does not accept this block format";
    }
    if (refusal.data.size() >= 2) {
        text += " (" + std::to_string(refusal.data[1]) + ")";
    }
    return CliError(ExitStatus::refused, text);
}

// The region goes out as write-block sends it and ends with the unit's signature of it;
// source names where the region came from.
void writeRegion(CommandContext& c, BlockId id, std::span<const std::uint8_t> region,
                 const std::string& source) {
    const std::string name = BlockName(id);
    // The unit refuses the count byte of a table never written, and an empty table in its
    // place would leave the unit holding other bytes than the file: nothing goes out, as in
    // the dialog (instrumental_error.h).
    if (id.kind == BlockKind::Errors && !instrumental_error::Writable(region)) {
        throw CliError(ExitStatus::fileError,
                       name + " in " + source + " was never written (row count " +
                           std::to_string(region.empty() ? 0 : region[0]) +
                           "); the unit takes tables of 0 to 42 rows, nothing was sent");
    }
    if (EntryOf(id.kind).paged) {
        writeTablePages(c, id, region);
    } else {
        ExchangeRequest request;
        request.command = EntryOf(id.kind).writeCommand;
        request.data = WriteRequestData(id, region);
        request.onRefusal = [](const Answer&) {};
        ExchangeOutcome outcome = c.line.exchange(std::move(request));
        if (const auto* refusal = std::get_if<OwnedAnswer>(&outcome);
            refusal && refusal->isError()) {
            throw refusalError(id, *refusal);
        }
        c.line.answerOf(std::move(outcome), name);
    }
    const bool match = signatureAfterWrite(c, id) == SignatureOf(id, region);
    c.out << name << ": записан, " << (match ? kClosingSignatureMatches : kClosingSignatureDiffers)
          << std::endl;
    if (!match) {
        throw CliError(ExitStatus::refused, name + " in the unit differs from " + source);
    }
}

void write(CommandContext& c, BlockId id, const std::optional<fs::path>& given) {
    const fs::path file = settingsFile(c, given);
    const auto region = storedRegion(c, file, id);
    writeRegion(c, id, region, Utf8OfPath(file));
}

void printClock(CommandContext& c) {
    const OwnedAnswer answer =
        c.line.request(cmd::CMD78, {}, clock_record::kSize, {}, "date and time");
    c.out << clock_record::IsoText(answer.data) << '\n';
}

// CD2 as the unit holds it now, read back after a CMD98 that got no answer; a failed read
// is said, not thrown, so the CMD98's own failure is what the command ends with.
void printUnitCd2(CommandContext& c, std::uint8_t channel) {
    namespace cc = channel_constants;
    ExchangeRequest request;
    request.command = cmd::CMD54;
    request.data = {channel};
    request.minAnswerData = 1 + cc::kBlockSize;
    request.matches = [channel](const Answer& answer) { return answer.data[0] == channel; };
    const ExchangeOutcome outcome = c.line.exchange(std::move(request));
    const auto* answer = std::get_if<OwnedAnswer>(&outcome);
    if (answer == nullptr || answer->isError()) {
        c.progress << "the unit's constants of channel " << unsigned{channel} + 1U
                   << " could not be read back either" << std::endl;
        return;
    }
    const auto block = std::span<const std::uint8_t>(answer->data).subspan(1);
    c.out << "unit holds CD2=" << cc::Decode(block, '.')[cc::kCd2Field] << " пФ\n";
}

void sync(CommandContext& c) {
    ExchangeRequest request;
    request.command = cmd::CMD77;
    // The clock is read when the request goes out, after anything the line does first.
    request.dataAtSending = [] {
        const auto record = clock_record::SetRequest(app::QtClock().now());
        return std::vector<std::uint8_t>(record.begin(), record.end());
    };
    c.line.answerOf(c.line.exchange(std::move(request)), "set date and time");
    printClock(c);
}

} // namespace

void writeDifferentBlocks(CommandContext& c, const SettingsImage& image,
                          const std::string& source) {
    for (const BlockId id : SignedBlocks()) {
        const std::string name = BlockName(id);
        if (!EntryOf(id.kind).onLine) {
            c.out << name << ": пропущен\n";
            continue;
        }
        const BlockPlace place = PlaceOf(id);
        const auto region = std::span<const std::uint8_t>(image).subspan(place.offset, place.size);
        if (unitSignature(c, id) == SignatureOf(id, region)) {
            c.out << name << ": совпадает, не записан" << std::endl;
            continue;
        }
        writeRegion(c, id, region, source);
    }
}

CommandAction verifyBlocks(const std::vector<std::string>& args) {
    const auto file = fileArgument(args, 0);
    return [file](CommandContext& c) { verify(c, file); };
}

CommandAction readBlock(const std::vector<std::string>& args) {
    const auto [id, taken] = blockArgument(args);
    const auto file = fileArgument(args, taken);
    return [id, file](CommandContext& c) { read(c, id, file); };
}

CommandAction writeBlock(const std::vector<std::string>& args) {
    const auto [id, taken] = blockArgument(args);
    const auto file = fileArgument(args, taken);
    return [id, file](CommandContext& c) { write(c, id, file); };
}

CommandAction readClock(const std::vector<std::string>& args) {
    if (!args.empty()) {
        throw usageError("unexpected argument: " + args.front());
    }
    return printClock;
}

CommandAction syncClock(const std::vector<std::string>& args) {
    if (!args.empty()) {
        throw usageError("unexpected argument: " + args.front());
    }
    return sync;
}

CommandAction minHumidity(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        throw usageError("min-humidity needs the channel and the laboratory humidity in %");
    }
    const auto channel =
        static_cast<std::uint8_t>(parseWhole("channel", args[0], 1, kChannelCount) - 1);
    std::optional<std::uint16_t> code;
    try {
        code = TfrmMinimunAutoSet::HumidityCode(args[1], ',');
    } catch (const ConversionError&) {
        throw usageError("humidity is no number: " + args[1]);
    }
    if (!code) {
        throw usageError("Значение влажности не должно превышать 100%");
    }
    const std::uint16_t humidity = *code;
    return [channel, humidity](CommandContext& c) {
        ExchangeRequest request;
        request.command = cmd::CMD98;
        request.data = {channel, static_cast<std::uint8_t>(humidity >> 8),
                        static_cast<std::uint8_t>(humidity & 0xFF)};
        request.minAnswerData = 3;
        request.matches = [channel](const Answer& answer) { return answer.data[0] == channel; };
        request.onRefusal = [](const Answer&) {};
        ExchangeOutcome outcome = c.line.exchange(std::move(request));
        if (const auto* refusal = std::get_if<OwnedAnswer>(&outcome);
            refusal && refusal->isError()) {
            const unsigned reason = refusal->data.size() >= 2 ? refusal->data[1] : 0U;
            const std::string text =
                TfrmMinimunAutoSet::RefusalText(static_cast<std::uint8_t>(reason));
            if (!text.empty()) {
                c.out << text << std::endl;
            }
            throw CliError(ExitStatus::refused,
                           "unit refused CMD98, reason " + std::to_string(reason));
        }
        if (const auto* stop = std::get_if<ExchangeStop>(&outcome);
            stop != nullptr && stop->reason == StopReason::NoAnswer) {
            // Not sent again: whether the unit worked CD2 out shows in its constants.
            printUnitCd2(c, channel);
        }
        const OwnedAnswer answer = c.line.answerOf(std::move(outcome), "minimum humidity");
        const auto tenths = static_cast<std::uint16_t>(answer.data[1] << 8 | answer.data[2]);
        c.out << TfrmMinimunAutoSet::Cd2Text(tenths, '.') << " пФ\n";
    };
}

} // namespace tl7r::cli
