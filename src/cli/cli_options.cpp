/*
 * Turns the words after the program name into a CliOptions and builds the help text.
 * parseCliOptions walks the leading words that begin with a dash, looks each valued option up in a
 * table of setters, and takes the first other word as the command; the rest are kept for that
 * command unread. Numeric values pass through parseWhole, so a bad one ends the parse as a usage
 * error. Options that are absent stay unset, except retries, which starts at 2. usageText lists
 * the commands straight from their tables, so a new table entry shows up in the help without a
 * change here.
 */
#include "cli/cli_options.h"

#include "cli/archive_commands.h"
#include "cli/cli_commands.h"
#include "cli/exit_status.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>

namespace tl7r::cli {

namespace {

using Setter = std::function<void(CliOptions&, const std::string& name, const std::string&)>;

// Maps each option that takes a value to the code that checks and stores it. Adding an entry is
// enough for both the "--name value" and "--name=value" forms, since parseCliOptions handles the
// splitting. The setter gets the option's name only to put it into error messages.
const std::map<std::string, Setter, std::less<>>& valueOptions() {
    static const std::map<std::string, Setter, std::less<>> table{
        {"--port", [](CliOptions& o, const std::string&, const std::string& v) { o.port = v; }},
        {"--baud",
         [](CliOptions& o, const std::string& n, const std::string& v) {
             // The range check comes before the cast, so the narrower type cannot cut the number.
             // It is only a first sieve: 9601 passes it and is then refused by supportedBaud,
             // while 5000000 already fails here.
             o.baud = static_cast<unsigned>(parseWhole(n, v, 1, 4'000'000));
             if (!supportedBaud(*o.baud)) {
                 throw usageError(n + ": unsupported baud rate " + v);
             }
         }},
        {"--address",
         [](CliOptions& o, const std::string& n, const std::string& v) {
             // The upper bound is what makes the cast to one byte lossless; without it 256 would
             // become address 0.
             o.address = static_cast<std::uint8_t>(parseWhole(n, v, 0, 255));
         }},
        {"--timeout",
         [](CliOptions& o, const std::string& n, const std::string& v) {
             // Zero is refused, so a wait given here is at least 1 ms; the upper bound of 600000
             // ms is ten minutes.
             o.timeout = std::chrono::milliseconds(parseWhole(n, v, 1, 600'000));
         }},
        {"--retries",
         [](CliOptions& o, const std::string& n, const std::string& v) {
             // Counts the tries after the first one, so 0 is valid and means a single try.
             // Exchange::request makes retries + 1 tries, three with the default of 2.
             o.retries = static_cast<unsigned>(parseWhole(n, v, 0, 100));
         }},
    };
    // The table is a function-local static, built on the first call, so iterators and references
    // into it stay valid between the calls in parseCliOptions.
    return table;
}

} // namespace

bool supportedBaud(unsigned baud) {
    static constexpr std::array<unsigned, 11> speeds{1200,  2400,   4800,   9600,   19200, 38400,
                                                     57600, 115200, 230400, 460800, 921600};
    // Only an exact match counts; a speed between two entries is not rounded to a neighbour.
    return std::find(speeds.begin(), speeds.end(), baud) != speeds.end();
}

std::string devicePath(const std::string& name) {
    // Any slash at all makes the name pass unchanged, so relative paths and the gateway forms with
    // their double slash are not prefixed. A bare "ttyS1" becomes "/dev/ttyS1".
    return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

unsigned long parseWhole(const std::string& what, const std::string& text, unsigned long low,
                         unsigned long high) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no spaces and accepts no plus sign, and for an unsigned type no minus
    // either, so " 5", "+5" and "-5" all fail. It also ignores the locale.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Each test catches something different: ec reports text with no digits or a number too big
    // for the type, and ptr != end reports trailing characters. "0x10" parses as 0 and stops at
    // the x, so it is refused even where 0 is in range.
    if (text.empty() || ec != std::errc{} || ptr != end || value < low || value > high) {
        throw usageError(what + ": expected a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", got '" + text + "'");
    }
    return value;
}

// Options come before the command; everything after the command is its arguments.
CliOptions parseCliOptions(const std::vector<std::string>& args) {
    CliOptions options;
    std::size_t i = 0;
    // The loop stops at the first word without a leading dash and leaves i on it. A dash word
    // after the command, such as --only-different, is therefore never looked up here.
    for (; i < args.size() && args[i].starts_with("-"); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a later unknown option still throws. The flag also
            // lifts the demand for a command below.
            options.help = true;
            continue;
        }
        if (arg == "--drop-echo" || arg == "--no-drop-echo") {
            // When both forms are given the last one wins, and the valued options likewise
            // overwrite an earlier value.
            options.dropEcho = arg == "--drop-echo";
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them. For "--baud=9600"
        // eq is 6, the name is "--baud" and the value starts at 7. Without an equals sign find
        // gives npos, and substr then returns the whole word as the name.
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const auto setter = valueOptions().find(name);
        if (setter == valueOptions().end()) {
            throw usageError("unknown option: " + arg);
        }
        if (eq != std::string::npos) {
            setter->second(options, name, arg.substr(eq + 1));
        } else if (i + 1 < args.size()) {
            // Steps over the value here so that the loop's own increment moves on to the next
            // option. The following word is taken whatever it looks like, even with a leading
            // dash.
            setter->second(options, name, args[++i]);
        } else {
            throw usageError(name + " needs a value");
        }
    }
    if (i < args.size()) {
        options.command = args[i];
        // i is below args.size() here, so the start is at most args.end() and a command without
        // arguments gets an empty list.
        options.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    } else if (!options.help) {
        throw usageError("no command given");
    }
    return options;
}

std::string usageText() {
    constexpr std::size_t helpColumn = 22;
    std::string text =
        "Usage: tl7r-cli [--port NAME] [--baud N] [--address N] [--timeout MS] [--retries N]\n"
        "                [--no-drop-echo] COMMAND [ARGS]\n"
        "Service commands for a TL-7R processing unit on a serial line.\n"
        "\n"
        "  --port NAME     serial port, e.g. /dev/ttyUSB0 or ttyUSB0, or a gateway:\n"
        "                  tcp://HOST:PORT (raw) or rfc2217://HOST:PORT (default: CurrCOMM)\n"
        "  --baud N        baud rate (default: BaudRate, else 19200)\n"
        "  --address N     unit address 0..255 (default: AdrBO, else 1)\n"
        "  --timeout MS    wait per try (default: line time of request and longest\n"
        "                  answer at the baud rate, plus 500 ms)\n"
        "  --retries N     further tries on silence (default 2); a command that changes\n"
        "                  the unit again when repeated (reset, loader enter,\n"
        "                  set-address, sync-clock, min-humidity) goes out once\n"
        "  --no-drop-echo  take every frame received as the unit's, for a converter that\n"
        "                  does not echo (default: DropEcho, else drop the copy of each\n"
        "                  request that an echoing RS-485 converter hands back;\n"
        "                  --drop-echo turns it on)\n"
        "  --help          show this text\n"
        "Defaults are read from the configurator's settings file, or from the file\n"
        "named by TL7R_SETTINGS_FILE.\n"
        "\n"
        "Commands:\n";
    // Appends one command to text, which it holds by reference. The head includes its two leading
    // spaces: a 10-letter name without arguments makes 12 characters and gets 10 spaces. At 21 one
    // space is left; from 22 on the help moves to the next line.
    const auto describe = [&text](std::string_view name, std::string_view arguments,
                                  std::string_view help) {
        std::string head = "  " + std::string(name);
        if (!arguments.empty()) {
            head += " " + std::string(arguments);
        }
        // A head too long for the column gets the help on the lines below it.
        head = head.size() < helpColumn ? head + std::string(helpColumn - head.size(), ' ')
                                        : head + "\n" + std::string(helpColumn, ' ');
        text += head + std::string(help) + "\n";
    };
    for (const auto& command : commandTable()) {
        describe(command.name, command.arguments, command.help);
    }
    text += "\nCommands on the PC's own files (no port needed unless they name the unit):\n";
    for (const auto& command : offlineCommands()) {
        describe(command.name, command.arguments, command.help);
    }
    text += "\n"
            "Exit status: 0 done, 1 usage error, 2 port cannot be opened, 3 no answer,\n"
            "4 error answer or failed check (also: signatures differ, diff-image found\n"
            "differences), 5 settings file error (also: FILE missing or shorter than the\n"
            "image, or no backup of it could be kept; the day's archive missing or\n"
            "unreadable, or FILE not writable for export-archive).\n"
            "Before read-image replaces FILE, the previous FILE is kept in the folder\n"
            "backup beside it (the newest 20); write-block and read-block keep one a day.\n"
            "Progress bars go to stderr when it is a terminal.\n";
    return text;
}

} // namespace tl7r::cli
