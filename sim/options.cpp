/*
 * Turns the command line into an Options value or throws OptionError with a message for the user.
 * parseOptions walks the arguments once and looks each name up in two tables, one for bare flags
 * and one for options with a value; the setter found there writes straight into the Options being
 * built, after checking the text where it has a fixed form. Rules that span several options are
 * checked after the walk, so the order of the arguments does not matter to them. The two Options
 * methods then tell which addresses and image files the parsed choices stand for.
 */
#include "options.h"

#include <arpa/inet.h>
#include <charconv>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace tl7r::sim {

namespace {

// Takes plain decimal digits and nothing else: from_chars skips no blanks and, for an unsigned
// type, accepts no sign, so '+5', ' 5' and '-1' all fail. Both bounds are inclusive, and callers
// rely on the upper one when they narrow the result to a smaller type.
unsigned long long parseNumber(const std::string& option, std::string_view text,
                               unsigned long long low, unsigned long long high) {
    unsigned long long value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Without the check of ptr, '12x' would pass as 12. A number too large for the type shows up
    // in ec, not in value.
    if (text.empty() || ec != std::errc{} || ptr != end || value < low || value > high) {
        throw OptionError(option + ": expected a number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", got '" + std::string(text) + "'");
    }
    return value;
}

// Splits at commas and checks each piece on its own: '3,5' gives 3, then 5. Order and duplicates
// are kept. An empty text gives an empty vector, which each caller treats in its own way.
std::vector<unsigned long long> parseNumberList(const std::string& option, std::string_view list,
                                                unsigned long long low, unsigned long long high) {
    std::vector<unsigned long long> numbers;
    while (!list.empty()) {
        const auto comma = list.find(',');
        // With no comma left, find returns npos and substr(0, npos) takes all that remains. An
        // empty piece, as in '3,,5', is refused by parseNumber.
        numbers.push_back(parseNumber(option, list.substr(0, comma), low, high));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        // After '3,' the rest is empty, which would end the loop as if the list were complete, so
        // this case is caught here.
        if (comma != std::string_view::npos && list.empty()) {
            throw OptionError(option + ": trailing comma");
        }
    }
    return numbers;
}

// Channel n sets bit n - 1: '3,5' sets bits 2 and 4, giving 0x14. The lower bound of 1 keeps the
// shift count from wrapping below zero. A channel named twice sets the same bit again, and an
// empty list gives 0, so no channel is silent.
ChannelMask parseChannelList(const std::string& option, std::string_view list) {
    ChannelMask mask = 0;
    for (const auto channel : parseNumberList(option, list, 1, kChannelCount)) {
        mask = static_cast<ChannelMask>(mask | (1U << (channel - 1)));
    }
    return mask;
}

std::vector<std::uint8_t> parseUnitList(const std::string& option, std::string_view list) {
    std::vector<std::uint8_t> units;
    for (const auto address : parseNumberList(option, list, 0, 255)) {
        units.push_back(static_cast<std::uint8_t>(address));
    }
    // An empty Options::units means the single unit at address, so storing an empty list would
    // quietly discard the option.
    if (units.empty()) {
        throw OptionError(option + ": expected addresses 0..255, comma separated");
    }
    return units;
}

// tcp://HOST:PORT with HOST an IPv4 address of this machine or localhost: the simulator is
// never reachable from elsewhere unless told which interface to use.
ListenAddress parseListenAddress(const std::string& option, std::string_view text) {
    constexpr std::string_view scheme = "tcp://";
    const auto colon = text.rfind(':');
    if (!text.starts_with(scheme) || colon < scheme.size()) {
        throw OptionError(option + ": expected tcp://HOST:PORT, got '" + std::string(text) + "'");
    }
    ListenAddress address;
    address.host = std::string(text.substr(scheme.size(), colon - scheme.size()));
    if (address.host == "localhost") {
        address.host = "127.0.0.1";
    }
    in_addr parsed{};
    if (inet_pton(AF_INET, address.host.c_str(), &parsed) != 1) {
        throw OptionError(option + ": the host must be an IPv4 address or localhost, got '" +
                          address.host + "'");
    }
    // s_addr is in network byte order, hence htonl on the constant.
    if (parsed.s_addr == htonl(INADDR_ANY)) {
        throw OptionError(option + ": name the interface to listen on, not 0.0.0.0");
    }
    // Port 0 passes, as it asks for a free port. Nothing after the colon is an empty text, which
    // parseNumber refuses.
    address.port =
        static_cast<std::uint16_t>(parseNumber(option, text.substr(colon + 1), 0, 65535));
    return address;
}

RecordFormat parseRecordFormat(const std::string& option, const std::string& name) {
    static const std::map<std::string, RecordFormat, std::less<>> formats{
        {"full", RecordFormat::Full},
        {"no-stamp", RecordFormat::WithoutTimeStamp},
        {"status-only", RecordFormat::StatusOnly},
    };
    const auto found = formats.find(name);
    if (found == formats.end()) {
        throw OptionError(option + ": expected full, no-stamp or status-only");
    }
    return found->second;
}

// parseAckForm reports a bad name as std::invalid_argument, which a handler for OptionError would
// not catch. Translating it gives the caller of parseOptions one exception type and puts the
// option's name in the message.
AckForm parseAckFormOption(const std::string& option, const std::string& name) {
    try {
        return parseAckForm(name);
    } catch (const std::invalid_argument& error) {
        throw OptionError(option + ": " + error.what());
    }
}

// Hands the same plan to addFault for each --fault, so repeated options work on one plan, which
// --echo and --quiet-loader also change. Exceptions are translated as in parseAckFormOption.
void addFaultOption(Options& options, const std::string& faultText) {
    try {
        addFault(options.faults, faultText);
    } catch (const std::invalid_argument& error) {
        throw OptionError(std::string("--fault: ") + error.what());
    }
}

using ValueSetter = std::function<void(Options&, const std::string& option, const std::string&)>;
using FlagSetter = std::function<void(Options&)>;

// Pairs each option that needs a value with its setter, which is passed the option's name for use
// in error messages. The table is built on the first call and the same object is returned after
// that; parseOptions relies on this when it compares an iterator from one call with end() from
// another. Apart from --fault, a repeated option overwrites the earlier value.
const std::map<std::string, ValueSetter, std::less<>>& valueOptions() {
    static const std::map<std::string, ValueSetter, std::less<>> table{
        {"--address",
         [](Options& o, const std::string& n, const std::string& v) {
             o.address = static_cast<std::uint8_t>(parseNumber(n, v, 0, 255));
         }},
        {"--baud",
         [](Options& o, const std::string& n, const std::string& v) {
             // The lower bound also rules out 0, which could not serve as a divisor when byte
             // times are worked out from the rate.
             o.baud = static_cast<unsigned>(parseNumber(n, v, 50, 4'000'000));
         }},
        {"--units", [](Options& o, const std::string& n,
                       const std::string& v) { o.units = parseUnitList(n, v); }},
        {"--link", [](Options& o, const std::string&, const std::string& v) { o.linkPath = v; }},
        {"--listen", [](Options& o, const std::string& n,
                        const std::string& v) { o.listen = parseListenAddress(n, v); }},
        {"--image", [](Options& o, const std::string&, const std::string& v) { o.imagePath = v; }},
        {"--seed",
         [](Options& o, const std::string& n, const std::string& v) {
             o.seed = static_cast<std::uint32_t>(parseNumber(n, v, 0, 0xFFFFFFFFULL));
         }},
        {"--fault",
         [](Options& o, const std::string&, const std::string& v) { addFaultOption(o, v); }},
        {"--silent-channels",
         [](Options& o, const std::string& n, const std::string& v) {
             o.silentChannels = parseChannelList(n, v);
         }},
        {"--search-ms",
         [](Options& o, const std::string& n, const std::string& v) {
             o.searchDuration = std::chrono::milliseconds(parseNumber(n, v, 0, 600'000));
         }},
        {"--record-format", [](Options& o, const std::string& n,
                               const std::string& v) { o.recordFormat = parseRecordFormat(n, v); }},
        {"--ack-form", [](Options& o, const std::string& n,
                          const std::string& v) { o.ackForm = parseAckFormOption(n, v); }},
    };
    return table;
}

// Each setter stores a fixed value, so repeating a flag changes nothing. --quiet-loader clears a
// setting that Options turns on by default. --help just sets its flag: the arguments after it are
// still parsed and can still throw.
const std::map<std::string, FlagSetter, std::less<>>& flagOptions() {
    static const std::map<std::string, FlagSetter, std::less<>> table{
        {"--active", [](Options& o) { o.active = true; }},
        {"--record-mix", [](Options& o) { o.mixedRecords = true; }},
        {"--all-connected", [](Options& o) { o.allConnected = true; }},
        {"--quiet-loader", [](Options& o) { o.faults.loaderReady = false; }},
        {"--echo", [](Options& o) { o.faults.echo = true; }},
        {"--save-image", [](Options& o) { o.saveImage = true; }},
        {"--exit-on-stdin-eof", [](Options& o) { o.exitOnStdinEof = true; }},
        {"--verbose", [](Options& o) { o.verbose = true; }},
        {"--help", [](Options& o) { o.help = true; }},
        {"-h", [](Options& o) { o.help = true; }},
    };
    return table;
}

// "--name=value" is taken as well as "--name value".
std::pair<std::string, std::optional<std::string>> splitInlineValue(const std::string& arg) {
    // The first '=' splits, so '--image=a=b' gives the value 'a=b'. '--link=' gives an empty
    // value, which differs from none: the next argument is then not consumed.
    const auto eq = arg.find('=');
    // An argument without the double dash stays whole, so '-h=1' is looked up as it stands and
    // found in neither table.
    if (!arg.starts_with("--") || eq == std::string::npos) {
        return {arg, std::nullopt};
    }
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

// Options that each make sense alone but not together.
void checkCombinations(const Options& options, const std::set<std::string, std::less<>>& given) {
    // The names given are needed here because address defaults to 1, so its value cannot tell
    // whether --address was used.
    if (given.contains("--units") && given.contains("--address")) {
        throw OptionError("--units and --address exclude each other: give the addresses in "
                          "--units");
    }
    if (options.listen && options.linkPath) {
        throw OptionError("--link names a pty, which --listen does not open");
    }
    if (options.saveImage && !options.imagePath) {
        throw OptionError("--save-image needs --image FILE");
    }
    // imagePathOf builds the file name from the address, so '--units 5,5' would lead to FILE.5
    // twice. The set drops duplicates, and its size of 1 against the list's 2 reveals them.
    const auto addresses = options.unitAddresses();
    if (options.saveImage &&
        std::set<std::uint8_t>(addresses.begin(), addresses.end()).size() != addresses.size()) {
        throw OptionError("--save-image: two units of --units would write one image file");
    }
}

} // namespace

// Falls back to the single address when no list was given, so the result has at least one entry.
std::vector<std::uint8_t> Options::unitAddresses() const {
    return units.empty() ? std::vector<std::uint8_t>{address} : units;
}

// With '--units 1,5,17' and the image FILE, index 1 gives FILE.5. A list of one keeps the plain
// FILE, and the index is then not looked at. With several units, at() throws std::out_of_range for
// an index past the list.
std::optional<std::string> Options::imagePathOf(std::size_t unit) const {
    if (!imagePath || units.size() <= 1) {
        return imagePath;
    }
    return *imagePath + "." + std::to_string(unsigned{units.at(unit)});
}

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    std::set<std::string, std::less<>> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        auto [name, inlineValue] = splitInlineValue(args[i]);
        // Stored without its value, so that '--units=1,5' and '--units 1,5' look the same to
        // checkCombinations.
        given.insert(name);
        if (const auto flag = flagOptions().find(name); flag != flagOptions().end()) {
            if (inlineValue) {
                throw OptionError(name + " takes no value");
            }
            flag->second(options);
        } else if (const auto valued = valueOptions().find(name); valued != valueOptions().end()) {
            if (!inlineValue && i + 1 >= args.size()) {
                throw OptionError(name + " needs a value");
            }
            // Without an inline value the next argument is consumed. Moving i onto it keeps the
            // loop from reading it as an option: after '--seed 7', i stands on the '7' and the
            // loop goes on behind it.
            valued->second(options, name, inlineValue ? *inlineValue : args[++i]);
        } else {
            throw OptionError("unknown option: " + args[i]);
        }
    }
    checkCombinations(options, given);
    return options;
}

// Option names, ranges and defaults are written out by hand here, so a change to a table, a bound
// or a default in Options must be repeated in this text. The closing parts on acknowledgement
// forms and faults are fetched from ackFormHelp and faultHelp.
std::string usageText() {
    return "Usage: tl7r-unit-sim [OPTION]...\n"
           "Simulates a TL-7R moisture-meter processing unit, or several on one bus, on a\n"
           "pseudo-terminal. The first line on stdout is 'PTY <slave path>', or with\n"
           "--listen 'LISTEN tcp://HOST:PORT'.\n"
           "\n"
           "  --address N            unit address 0..255 (default 1)\n"
           "  --units LIST           several units on one line, e.g. 1,5,17: each with its\n"
           "                         own address, settings image and readings, each\n"
           "                         answering only frames to its own address; not with\n"
           "                         --address. An address given twice is two units that\n"
           "                         both answer: their answers collide on the line and the\n"
           "                         PC receives one garbled frame\n"
           "  --baud N               pace output at 10 bit times per byte at N baud\n"
           "                         (default: write at once); on the pty, also answer only\n"
           "                         while the PC side has set the port to N baud: a frame\n"
           "                         sent at another speed is noise (dropped, traced with\n"
           "                         --verbose) and what the units send reaches such a PC\n"
           "                         as bytes that never form a frame. The pty starts at N\n"
           "  --active               start in active mode (unasked CMD52 records); with\n"
           "                         --units only the first unit listed streams, the others\n"
           "                         start in query mode (CMD76 still switches any of them)\n"
           "  --link PATH            also make PATH a symlink to the pty (removed at exit)\n"
           "  --listen tcp://HOST:PORT\n"
           "                         serve the line on a TCP socket instead of a pty, raw\n"
           "                         bytes both ways, one client at a time (a second one is\n"
           "                         refused while the first stays); HOST is an IPv4\n"
           "                         address of this machine or localhost, PORT 0 a free\n"
           "                         port (the LISTEN line names it). --baud paces but has\n"
           "                         no port setting to check here. Not with --link\n"
           "  --seed N               seed for measurement values and noise (default 1)\n"
           "  --fault NAME[:N]       inject a fault; repeatable (see below)\n"
           "  --silent-channels LIST channels 1..8, comma separated, that never answer\n"
           "                         CMD52 and send no records, e.g. 3,5\n"
           "  --record-format FMT    CMD52 record: full (66 bytes, unit's time stamp;\n"
           "                         default), no-stamp (60 bytes) or status-only\n"
           "                         (3 bytes, status 'no signal')\n"
           "  --record-mix           a plausible plant instead of eight valid channels:\n"
           "                         channels 2 and 5 send no time stamp, channel 3 raises\n"
           "                         its alarms in turn, channel 6 alternates 'waiting'\n"
           "                         and valid, channel 7 is 'not connected' (status only),\n"
           "                         channel 8 has 'no signal' every fourth record;\n"
           "                         overrides --record-format\n"
           "  --ack-form FORM        what the acknowledgements of CMD53, CMD59, CMD62,\n"
           "                         CMD65, CMD68, CMD77 and the unread bytes of CMD55,\n"
           "                         CMD60, CMD61, CMD64 answers carry: full (default),\n"
           "                         none, page or echo (see below)\n"
           "  --echo                 the line echoes each request before the answer\n"
           "                         (the fault echo)\n"
           "  --quiet-loader         in the loader, never send 'Y' (it is sent 0.5 s after\n"
           "                         CMD71 otherwise)\n"
           "  --all-connected        with --record-mix, channel 7 reports like the others\n"
           "  --image FILE           the settings image (28160 bytes) starts as FILE\n"
           "                         (default: the configurator's default image); with\n"
           "                         several --units, each unit's is FILE.<address>, e.g.\n"
           "                         FILE.5\n"
           "  --save-image           at exit, write the image back to the --image FILE\n"
           "                         (via a temporary file, so a crash leaves it whole);\n"
           "                         not with an address given twice in --units\n"
           "  --search-ms N          duration of a CMD79 sensor search in ms (default 2000)\n"
           "  --exit-on-stdin-eof    exit when stdin is closed\n"
           "  --verbose              trace line traffic on stderr\n"
           "  --help                 show this text\n"
           "\n"
           "Unplugging (as pulling a USB adapter out and plugging it in again):\n"
           "  kill -USR1 PID         the line goes away: the pty is closed and the --link\n"
           "                         removed (with --listen: the client is disconnected\n"
           "                         and nobody is let in); the units run on, what they\n"
           "                         send is lost\n"
           "  kill -USR2 PID         the line comes back on a new pty (never the old one's\n"
           "                         path) under the same --link; a new 'PTY <path>' line\n"
           "                         follows on stdout ('UNPLUGGED' marks each unplug); with\n"
           "                         --listen, listening again on the same port, announced\n"
           "                         by a new 'LISTEN' line\n"
           "\n"
           "Acknowledgement forms (--ack-form), all within what the configurator may expect:\n" +
           ackFormHelp() +
           "\n"
           "Faults (they act on the line: with several units, on what each sends):\n" +
           faultHelp();
}

} // namespace tl7r::sim
