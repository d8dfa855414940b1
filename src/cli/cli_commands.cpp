/*
 * Turns a command's name and arguments into an action on the unit. findCommand looks the name up
 * in one static table; the function in the entry found checks the arguments and returns a
 * CommandAction, which does its work only when it is later called with a CommandContext. Argument
 * mistakes thus surface as usage errors before the action uses the line. Actions send through
 * c.line, write results to c.out and search progress to c.progress, and report a refusing or
 * silent unit by throwing a CliError with an exit status. The simple commands, the sensor search
 * and the address change are worked out here; the rest of the table points to functions of the
 * included headers.
 */
#include "cli/cli_commands.h"

#include "cli/block_commands.h"
#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/image_commands.h"
#include "cli/scan_command.h"
#include "cli/watch_command.h"
#include "core/foundation/line_constants.h"
#include "core/protocol/commands.h"
#include "core/protocol/service_commands.h"
#include "core/shell/unit_identity.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <variant>

namespace tl7r::cli {

namespace {

using namespace std::chrono_literals;

// Percent. Progress of this value or more ends the loop in search, and the answer that carries it
// is also the one the sensor report is read from.
constexpr std::uint8_t searchDone = 100;
// A unit scanning a long bus may pause between progress steps as long as the configurator
// gives a search to show a sign of life.
constexpr std::chrono::milliseconds searchPatience{ServiceCommands::kSensorSearchTimeoutMs};

// The mask keeps the text at two digits, so it fits the buffer with its closing zero: 10 gives
// 0x0A, 255 gives 0xFF.
std::string hexByte(unsigned byte) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", byte & 0xFFU);
    return text.data();
}

// Bit 0 stands for channel 1, so the printed number is the bit's plus one: mask 0x05 gives "1 3",
// and mask 0 gives "none" rather than an empty text.
std::string channelList(std::uint8_t mask) {
    std::string list;
    for (unsigned channel = 0; channel < kChannelCount; ++channel) {
        if (((unsigned{mask} >> channel) & 1U) != 0) {
            list += (list.empty() ? "" : " ") + std::to_string(channel + 1);
        }
    }
    return list.empty() ? "none" : list;
}

// Shared by status, start and stop, so a script can read the mask the same way after each of them.
void printMask(CommandContext& c, std::uint8_t mask) {
    c.out << "mask: " << hexByte(mask) << "\npolled channels: " << channelList(mask) << '\n';
}

void expectNoArguments(const std::vector<std::string>& args) {
    if (!args.empty()) {
        throw usageError("unexpected argument: " + args.front());
    }
}

// "on"/"off" style choices mapped to what they send.
template <typename T>
T choose(const std::vector<std::string>& args, const std::map<std::string, T>& choices) {
    // The names are gathered for the error text. A std::map is sorted by key, so they appear in
    // alphabetical order whatever order the caller gave: on and off read "expected off or on".
    std::string names;
    for (const auto& [name, value] : choices) {
        names += (names.empty() ? "" : " or ") + name;
    }
    // Exactly one argument is taken; none, two or an unlisted word end in the same usage error,
    // which makes the at() below sure to find its key.
    if (args.size() != 1 || !choices.contains(args[0])) {
        throw usageError("expected " + names);
    }
    return choices.at(args[0]);
}

// Wraps a ready action in the form the table wants. The arguments are checked when the action is
// asked for, not when it runs, and the action is held by copy, so a temporary lambda may be passed
// in.
template <typename F> auto noArguments(F action) {
    return [action](const std::vector<std::string>& args) -> CommandAction {
        expectNoArguments(args);
        return action;
    };
}

CommandAction measurementSwitch(std::uint8_t mask) {
    return [mask](CommandContext& c) {
        const OwnedAnswer answer = c.line.request(cmd::CMD51, {mask}, 1);
        // The unit answers with the mask it now holds. Any other mask than the one sent counts as
        // a refusal, even though the unit did answer. The 1 in the request asks for at least one
        // data byte, which reading data[0] relies on.
        if (answer.data[0] != mask) {
            throw CliError(ExitStatus::refused,
                           "unit set mask " + hexByte(answer.data[0]) + ", not " + hexByte(mask));
        }
        printMask(c, answer.data[0]);
    };
}

void status(CommandContext& c) {
    printMask(c, c.line.request(cmd::CMD50, {}, 1).data[0]);
}

// The unit's identity as the information window reads it; every field must have come.
void info(CommandContext& c) {
    // The least data the answer must bring; it goes to the decoder with no further length check
    // here.
    constexpr std::size_t identityBytes = 23;
    const OwnedAnswer answer = c.line.request(cmd::CMD81, {}, identityBytes);
    const UnitIdentity identity = DecodeUnitIdentity(answer.view());
    c.out << "address: " << identity.address << '\n'
          << "firmware date: " << identity.firmwareDate << '\n'
          << "version: " << identity.version << '\n'
          << "identifier: " << identity.identifier << '\n'
          << "file name: " << identity.fileName << '\n';
}

std::string speedText(std::uint8_t code) {
    static const std::array<const char*, 3> speeds{"2400", "4800", "9600"};
    // Codes 0 to 2 index the array. A higher one is shown as it came, 3 as "code 3", instead of
    // reading past the end.
    return code < speeds.size() ? speeds[code] : "code " + std::to_string(code);
}

// Only the low four bits count, bit 0 being group 1: 0x0A gives "2 4", while 0xF0 gives "none".
std::string supplyGroups(std::uint8_t groups) {
    std::string text;
    for (unsigned bit = 0; bit < 4; ++bit) {
        if (((unsigned{groups} >> bit) & 1U) != 0) {
            text += (text.empty() ? "" : " ") + std::to_string(bit + 1);
        }
    }
    return text.empty() ? "none" : text;
}

// The first progress answers the request; the rest come unasked until 100 %.
void search(CommandContext& c) {
    // Comes before the request, so that the line already keeps CMD79 answers when the unit starts
    // to send them unasked.
    c.line.keepUnasked(cmd::CMD79);
    OwnedAnswer answer = c.line.request(cmd::CMD79, {}, 1);
    // A timeout given by the user can only lengthen the wait: none counts as 0 ms, and a shorter
    // one is raised to searchPatience.
    const auto patience =
        std::max<std::chrono::milliseconds>(c.line.givenTimeout().value_or(0ms), searchPatience);
    while (true) {
        c.progress << "progress: " << unsigned{answer.data[0]} << "%" << std::endl;
        if (answer.data[0] >= searchDone) {
            break;
        }
        // The patience covers one step and starts anew with each progress answer, so the search as
        // a whole may take far longer.
        auto next = c.line.awaitUnasked(cmd::CMD79, patience);
        if (!next) {
            throw CliError(ExitStatus::noAnswer,
                           "search stopped at " + std::to_string(answer.data[0]) + "%");
        }
        // The minimum length given with the request covers the first answer only. Later ones are
        // checked here, before the loop reads their data[0].
        if (next->isError() || next->data.empty()) {
            throw CliError(ExitStatus::refused, "search answer " + hexByte(next->answerByte) +
                                                    " with " + std::to_string(next->data.size()) +
                                                    " bytes");
        }
        answer = std::move(*next);
    }
    const std::vector<std::uint8_t>& d = answer.data;
    const std::size_t count = d.size() > 1 ? d[1] : 0;
    // The report holds the progress byte, the sensor count, then three bytes for each sensor: two
    // sensors need 2 + 3 * 2 = 8 bytes. A report without a count byte is refused too, while a
    // count of 0 is valid and surplus bytes are ignored.
    if (d.size() < 2 || d.size() < 2 + 3 * count) {
        throw CliError(ExitStatus::refused, "search report too short for its sensor count");
    }
    c.out << "sensors found: " << count << '\n';
    for (std::size_t j = 0; j < count; ++j) {
        // Address, speed code and supply groups of one sensor. The second one (j = 1) starts at
        // byte 5; the length check above keeps all three bytes inside the data.
        const std::uint8_t* sensor = &d[2 + 3 * j];
        c.out << "sensor " << j + 1 << ": address " << unsigned{sensor[0]} << ", baud "
              << speedText(sensor[1]) << ", supply groups " << supplyGroups(sensor[2]) << '\n';
    }
}

// A unit that took its new address but whose answer was lost hears none of the repeats, which
// go to the old address: only asking the new one tells that the change was made.
bool answersAt(CommandContext& c, std::uint8_t address) {
    ExchangeRequest request;
    request.command = cmd::CMD50;
    request.address = address;
    const ExchangeOutcome outcome = c.line.exchange(std::move(request));
    const auto* stop = std::get_if<ExchangeStop>(&outcome);
    // An error answer also proves that a unit is listening at this address, so it counts as yes;
    // any other stop counts as no.
    return stop == nullptr || stop->reason == StopReason::ErrorAnswer;
}

CommandAction setAddress(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        throw usageError("set-address needs the new address");
    }
    // The limits 0 to 255 are those of one byte, so the cast loses nothing.
    const auto wanted = static_cast<std::uint8_t>(parseWhole("new address", args[0], 0, 255));
    return [wanted](CommandContext& c) {
        ExchangeRequest request;
        request.command = cmd::CMD82;
        request.data = {wanted};
        // The unit proves the change by answering from its new address.
        request.answerFrom = wanted;
        ExchangeOutcome outcome = c.line.exchange(std::move(request));
        // The outcome is sorted here while it is still whole, since answerOf takes it over further
        // down. WrongAnswer and NoAnswer get messages of their own; what remains is left to
        // answerOf.
        if (const auto* stop = std::get_if<ExchangeStop>(&outcome);
            stop != nullptr && stop->reason == StopReason::WrongAnswer) {
            throw CliError(ExitStatus::refused,
                           "unit did not answer from address " + std::to_string(wanted));
        }
        if (const auto* stop = std::get_if<ExchangeStop>(&outcome);
            stop != nullptr && stop->reason == StopReason::NoAnswer) {
            // CMD82 is not sent again: the unit may already have taken the new address.
            if (answersAt(c, wanted)) {
                // The same text as after a normal answer, and no error: a lost answer does not
                // matter once the new address responds.
                c.out << "address: " << unsigned{wanted} << '\n';
                return;
            }
            const std::uint8_t old = c.line.address();
            // Asked only after the new address stayed silent, and skipped when both are the same,
            // as that address was just tried. Going from 5 to 7, the unit is sought at 7, then at
            // 5; an answer at 5 ends as refused, silence at both as noAnswer.
            if (old != wanted && answersAt(c, old)) {
                throw CliError(ExitStatus::refused, "no answer to CMD82; the unit still answers at "
                                                    "address " +
                                                        std::to_string(old) +
                                                        ": the address is unchanged");
            }
            throw CliError(ExitStatus::noAnswer,
                           "no answer to CMD82, and no unit answers at address " +
                               std::to_string(wanted) + " or " + std::to_string(old));
        }
        const OwnedAnswer answer = c.line.answerOf(std::move(outcome), {});
        // Prints the address the answer came from, not the one that was asked for.
        c.out << "address: " << unsigned{answer.address} << '\n';
    };
}

CommandAction loader(const std::vector<std::string>& args) {
    const bool enter = choose<bool>(args, {{"enter", true}, {"exit", false}});
    if (enter) {
        return [](CommandContext& c) {
            c.line.request(cmd::CMD71);
            c.out << "loader: entered\n";
        };
    }
    // The loader knows no frames and does not answer this byte.
    return [](CommandContext& c) {
        // Sent outside the request and answer exchange, so the line printed next tells that the
        // byte went out, not that the unit confirmed it.
        c.line.sendRaw(kLoaderExitByte);
        c.out << "loader: left\n";
    };
}

CommandAction activeMode(const std::vector<std::string>& args) {
    // These are the same two values that start and stop send as channel masks with CMD51; here
    // they switch the unasked records.
    const std::uint8_t value = choose<std::uint8_t>(args, {{"on", cmd::kOn}, {"off", cmd::kOff}});
    return [value](CommandContext& c) {
        c.line.request(cmd::CMD76, {value});
        c.out << "active mode: " << (value == cmd::kOn ? "on" : "off") << '\n';
    };
}

} // namespace

const std::vector<CommandEntry>& commandTable() {
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid. Further lines of a help text carry their own indent, which a new entry has to repeat
    // to stay in column.
    static const std::vector<CommandEntry> table{
        {"status", "", "CMD50: the channels the unit polls", noArguments(status)},
        {"start", "", "CMD51 0xFF: poll all channels", noArguments(measurementSwitch(cmd::kOn))},
        {"stop", "", "CMD51 0x00: poll no channel", noArguments(measurementSwitch(cmd::kOff))},
        {"active", "on|off", "CMD76: unasked measurement records on or off", activeMode},
        {"reset", "", "CMD72: reset the unit's controller", noArguments([](CommandContext& c) {
             c.line.request(cmd::CMD72);
             c.out << "reset: done\n";
         })},
        {"info", "", "CMD81: address and firmware of the unit", noArguments(info)},
        {"search", "", "CMD79: search the sensors (progress on stderr)", noArguments(search)},
        {"set-address", "N", "CMD82: give the unit the address N (0..255)", setAddress},
        {"scan", "[--addresses 0-255] [--bauds 9600,19200,...] [--wait MS]",
         "CMD50 to every address at every speed given (default: all addresses at\n"
         "                      the line's speed), then CMD81 to each unit that answers;\n"
         "                      one line per unit; --wait: milliseconds beyond the line\n"
         "                      time a silent address is waited for (default 15);\n"
         "                      exit status 3 when none answers",
         scan},
        {"loader", "enter|exit", "CMD71 into the firmware loader, or the byte 'E' out of it",
         loader},
        {"read-image", "[FILE]",
         "CMD87: read all 220 pages of the unit's settings into FILE\n"
         "                      (default: KRT<address>_SETTINGS.BIN in SettingsPath);\n"
         "                      FILE is written only when every page arrived",
         readImage},
        {"write-image", "[--only-different] [FILE]",
         "CMD86: write all 220 pages of FILE into the unit; with --only-different\n"
         "                      read the unit's image first (CMD87) and write only the\n"
         "                      pages that differ",
         writeImage},
        {"compare-image", "[FILE]",
         "CMD88: compare the unit's signature of its image with FILE's;\n"
         "                      exit status 4 when they differ",
         compareImage},
        {"diff-image", "[FILE]",
         "CMD87: read the unit's image and list the regions that differ from FILE,\n"
         "                      one a line (\"Константы канала 3: 1 байт\"); exit status 4\n"
         "                      when any differs",
         diffImage},
        {"watch", "[--seconds N] [--query]",
         "CMD52 records, one line of tab-separated archive cells each:\n"
         "                      listens to active mode, or with --query asks channels\n"
         "                      1 to 8 in turn; runs N seconds or until interrupted",
         watch},
        {"verify", "[FILE]",
         "compare each block's signature in FILE with the unit's, one line per block;\n"
         "                      exit status 4 when any differs",
         verifyBlocks},
        {"read-block", "BLOCK [FILE]",
         "read BLOCK from the unit into its place in FILE; BLOCK: common, sensor N,\n"
         "                      table N, extended N (11 pages, the file written only when\n"
         "                      all have come), errors N, relays",
         readBlock},
        {"write-block", "BLOCK [FILE]",
         "write BLOCK from FILE into the unit and compare the signatures", writeBlock},
        {"clock", "", "CMD78: the unit's date and time", readClock},
        {"sync-clock", "", "CMD77: set the unit's clock to this computer's", syncClock},
        {"min-humidity", "N PERCENT",
         "CMD98: let the unit work out CD2 of channel N from the laboratory humidity", minHumidity},
    };
    return table;
}

const CommandEntry& findCommand(const std::string& name) {
    const auto& table = commandTable();
    // The match is exact and case-sensitive, and the first entry wins, so a second entry with the
    // same name would not be reached.
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const CommandEntry& entry) { return entry.name == name; });
    if (found == table.end()) {
        // An unknown name throws, so the caller gets a real entry and has no empty result to test
        // for, unlike with findOfflineCommand.
        throw usageError("unknown command: " + name);
    }
    return *found;
}

} // namespace tl7r::cli
