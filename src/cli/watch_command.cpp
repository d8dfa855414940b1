/*
 * Prints measurement records as rows of tab-separated cells until the time is up. It either
 * listens for CMD52 answers nobody asked for or, with --query, asks the channels in turn. Both
 * ways end in printRecord, which takes the cells from recordCells and prints nothing when there
 * are none. Arguments are parsed when the command is built, so a bad one throws before the line is
 * used.
 */
#include "cli/watch_command.h"

#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "core/measure/live_measurements.h"
#include "core/measure/measurement_record.h"
#include "core/protocol/commands.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <variant>

namespace tl7r::cli {

namespace {

// Where a measurement answer names its channel.
constexpr std::size_t channelAt = 2;
constexpr char pointSeparator = '.';
constexpr const char* dash = "-";

// tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
LocalDateTime localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm parts{};
    localtime_r(&t, &parts);
    return {parts.tm_year + 1900,
            parts.tm_mon + 1,
            parts.tm_mday,
            parts.tm_hour,
            parts.tm_min,
            parts.tm_sec,
            0};
}

std::string alarmText(std::uint8_t alarms) {
    // As in the table: with several flags set the most serious one shows.
    if ((alarms & alarm::kEmergencyMaximum) != 0) {
        return "Авар. максимум";
    }
    if ((alarms & alarm::kMaximum) != 0) {
        return "Максимум";
    }
    if ((alarms & alarm::kMinimum) != 0) {
        return "Минимум";
    }
    return dash;
}

// Used by recordCells only for records whose status is not kValid; a status without a text of its
// own is still shown by its number.
std::string statusText(const MeasurementRecord& record) {
    switch (record.routedStatus()) {
    case status::kWaiting:
        return "ожидание датчика";
    case status::kNoSignal:
        return "Нет сигнала (" + std::to_string(record.sensorAddress()) + ")";
    case status::kNotConnected:
        return kNotConnectedText;
    default:
        return "статус " + std::to_string(record.routedStatus());
    }
}

void printCells(std::ostream& out, const std::vector<std::string>& cells) {
    for (const auto& cell : cells) {
        out << cell << '\t';
    }
    // endl flushes each row, so a program reading through a pipe sees it at once.
    out << std::endl;
}

struct WatchSetup {
    std::chrono::seconds duration{0}; // 0: until interrupted
    bool query = false;
};

WatchSetup parseWatch(const std::vector<std::string>& args) {
    WatchSetup setup;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--query") {
            setup.query = true;
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            // Zero cannot be entered, which keeps it free to mean a watch without end. A trailing
            // --seconds without a value is refused below as unexpected.
            setup.duration = std::chrono::seconds(parseWhole("--seconds", args[++i], 1, 86'400));
        } else {
            throw usageError("watch: unexpected argument: " + args[i]);
        }
    }
    return setup;
}

void printRecord(CommandContext& c, const Answer& answer) {
    if (const auto cells = recordCells(answer, localNow())) {
        printCells(c.out, *cells);
    }
}

void queryChannel(CommandContext& c, std::uint8_t channel) {
    ExchangeRequest request;
    request.command = cmd::CMD52;
    request.data = {channel};
    // Three data bytes at least, because the matcher below reads the one at index 2.
    request.minAnswerData = channelAt + 1;
    // An answer for another channel is not taken as the reply to this request.
    request.matches = [channel](const Answer& answer) { return answer.data[channelAt] == channel; };
    const ExchangeOutcome outcome = c.line.exchange(std::move(request));
    if (const auto* answer = std::get_if<OwnedAnswer>(&outcome)) {
        printRecord(c, answer->view());
        return;
    }
    // One silent channel does not end the watch of the others; a refusal has nothing to show.
    if (std::get<ExchangeStop>(outcome).reason != StopReason::ErrorAnswer) {
        c.progress << "channel " << channel + 1 << ": no answer\n";
    }
}

void runWatch(CommandContext& c, const WatchSetup& setup) {
    using Clock = std::chrono::steady_clock;
    // The latest possible time stands for no end, so the loop needs no separate case for it.
    const auto end =
        setup.duration.count() == 0 ? Clock::time_point::max() : Clock::now() + setup.duration;
    if (!setup.query) {
        c.line.keepUnasked(cmd::CMD52);
    }
    std::uint8_t channel = 0;
    while (Clock::now() < end) {
        if (setup.query) {
            // The end is checked only between exchanges, so one already under way is completed
            // even if time runs out meanwhile.
            queryChannel(c, channel);
            // Wraps after the last channel: with eight channels, index 7 is followed by 0.
            channel = static_cast<std::uint8_t>((channel + 1) % kChannelCount);
            continue;
        }
        // A second at a time, so a watch without end never asks the timer for years.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            std::min<Clock::duration>(end - Clock::now(), std::chrono::seconds(1)));
        // A wait that brings nothing just leads back to the check of the end time. Error answers
        // are passed over, as they hold no record.
        if (const auto answer = c.line.awaitUnasked(cmd::CMD52, wait);
            answer && !answer->isError()) {
            printRecord(c, answer->view());
        }
    }
}

} // namespace

std::optional<std::vector<std::string>> recordCells(const Answer& answer,
                                                    const LocalDateTime& now) {
    // The record is taken apart exactly as the configurator does.
    const auto record = MeasurementRecord::FromAnswer(answer, now);
    // The channel is an index from 0, so the count itself is already out of range; index 0 is
    // printed as channel 1 below.
    if (!record || record->channel() >= kChannelCount || !record->plausible()) {
        return std::nullopt;
    }
    std::vector<std::string> cells{"Канал " + std::to_string(record->channel() + 1),
                                   TimeText(record->hours(), record->minutes(), record->seconds())};
    if (record->routedStatus() != status::kValid) {
        // Channel and time are kept and dashes fill up to the last column but one: of eleven
        // cells, two are given, eight are dashes and the last holds the state.
        cells.resize(kTableColumns - 1, dash);
        cells.push_back(statusText(*record));
        return cells;
    }
    // Tested after the status branch, because a status-only record that reports a sensor state has
    // a row to show, while one with a valid status has no value to print.
    if (record->statusOnly()) {
        return std::nullopt;
    }
    // The value texts must fill exactly the columns between the time and the last two cells, or
    // the row no longer lines up with the state rows above.
    for (auto& text : ValueTexts(*record, pointSeparator)) {
        cells.push_back(std::move(text));
    }
    cells.push_back(alarmText(record->alarms()));
    cells.push_back(std::to_string(record->sensorAddress()));
    return cells;
}

CommandAction watch(const std::vector<std::string>& args) {
    const WatchSetup setup = parseWatch(args);
    // The setup is copied into the action, which runs after this function has returned.
    return [setup](CommandContext& c) { runWatch(c, setup); };
}

} // namespace tl7r::cli
