/*
 * Feeds argument lists to parseOptions() and checks the outcome as a whole. An accepted list must
 * give the defaults plus just the changes its case names, so an option that disturbs another field
 * fails too. A rejected list must throw OptionError. The remaining tests cover what is derived
 * from the options, namely the address and image file of each unit, and the help text, which has
 * to name the options and the output lines other programs rely on.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tl7r::sim {
namespace {

struct ValidCase {
    std::vector<std::string> args;
    // Applied to a default Options to build the expected value, so a case that does nothing, as
    // for --ack-form=full, states that the option equals the default.
    std::function<void(Options&)> expect; // changes from the defaults
};

TEST(Options, AcceptsEveryOptionInBothSpellings) {
    const std::vector<ValidCase> cases{
        {{}, [](Options&) {}},
        {{"--address", "17"}, [](Options& o) { o.address = 17; }},
        {{"--address=0"}, [](Options& o) { o.address = 0; }},
        {{"--baud", "9600"}, [](Options& o) { o.baud = 9600; }},
        {{"--active", "--exit-on-stdin-eof", "--verbose"},
         [](Options& o) { o.active = o.exitOnStdinEof = o.verbose = true; }},
        {{"--link", "/tmp/ttyTL7R"}, [](Options& o) { o.linkPath = "/tmp/ttyTL7R"; }},
        {{"--seed=4294967295"}, [](Options& o) { o.seed = 4294967295U; }},
        {{"--fault", "noise", "--fault=bad-lrc:3"},
         [](Options& o) {
             // Repeated --fault options add up in one plan, whichever spelling each of them uses.
             o.faults.noise = true;
             o.faults.badLrcEvery = 3;
         }},
        {{"--quiet-loader"}, [](Options& o) { o.faults.loaderReady = false; }},
        {{"--echo"}, [](Options& o) { o.faults.echo = true; }},
        {{"--fault=echo"}, [](Options& o) { o.faults.echo = true; }},
        {{"--silent-channels", "3,5"}, [](Options& o) { o.silentChannels = 0b0001'0100; }},
        {{"--silent-channels=1,8"}, [](Options& o) { o.silentChannels = 0b1000'0001; }},
        {{"--record-format", "no-stamp"},
         [](Options& o) { o.recordFormat = RecordFormat::WithoutTimeStamp; }},
        {{"--search-ms", "250"},
         [](Options& o) { o.searchDuration = std::chrono::milliseconds(250); }},
        {{"--ack-form", "none"}, [](Options& o) { o.ackForm = AckForm::None; }},
        {{"--ack-form=page"}, [](Options& o) { o.ackForm = AckForm::Page; }},
        {{"--ack-form", "echo"}, [](Options& o) { o.ackForm = AckForm::Echo; }},
        {{"--ack-form=full"}, [](Options&) {}},
        {{"--fault", "late:98:2500", "--fault=late:77:0", "--fault", "late:98:10"},
         [](Options& o) {
             // The second late:98 replaces the 2500 ms of the first with 10 instead of adding
             // another entry. A delay of 0 is accepted.
             o.faults.lateAnswers = {{98, std::chrono::milliseconds(10)},
                                     {77, std::chrono::milliseconds(0)}};
         }},
        {{"--units", "1,5,17"},
         [](Options& o) {
             o.units = {1, 5, 17};
         }},
        {{"--units=5,5,0,255"},
         [](Options& o) {
             // Order and duplicates are kept: two units at one address are how a collision on the
             // bus is staged. 0 and 255 are the ends of the address range.
             o.units = {5, 5, 0, 255};
         }},
        {{"--units", "9", "--image", "a.bin", "--save-image"},
         [](Options& o) {
             // Saving is allowed here because a single unit has the file to itself, even when it
             // is named through --units.
             o.units = {9};
             o.imagePath = "a.bin";
             o.saveImage = true;
         }},
        {{"--listen", "tcp://127.0.0.1:0"},
         [](Options& o) {
             // Port 0 stays 0 in the options; the free port is known only once the listener is
             // open.
             o.listen = ListenAddress{"127.0.0.1", 0};
         }},
        {{"--listen=tcp://localhost:65535"},
         [](Options& o) {
             o.listen = ListenAddress{"127.0.0.1", 65535};
         }},
        {{"--listen", "tcp://192.168.7.2:4001", "--baud", "19200"},
         [](Options& o) {
             // A baud rate may go with a TCP line, whereas --link may not, since the link points
             // at a pseudo-terminal.
             o.listen = ListenAddress{"192.168.7.2", 4001};
             o.baud = 19200;
         }},
        {{"--help"}, [](Options& o) { o.help = true; }},
    };
    for (const auto& c : cases) {
        Options expected;
        c.expect(expected);
        EXPECT_EQ(parseOptions(c.args), expected) << ::testing::PrintToString(c.args);
    }
}

TEST(Options, RejectsWhatItCannotUse) {
    const std::vector<std::vector<std::string>> cases{
        {"--address", "256"},
        {"--address", "-1"},
        {"--address"},
        {"--baud", "0"},
        {"--baud", "9600x"},
        {"--silent-channels", "9"},
        {"--silent-channels", "0"},
        {"--silent-channels", "3,"},
        {"--fault", "nope"},
        {"--record-format", "short"},
        {"--ack-form", "short"},
        {"--ack-form", "Page"},
        {"--ack-form"},
        {"--fault", "late"},
        {"--fault", "late:98"},
        {"--fault", "late:98:"},
        {"--fault", "late::2500"},
        {"--fault", "late:128:10"},
        {"--fault", "late:98:600001"},
        {"--fault", "late:98:2s"},
        {"--active=yes"},
        {"--search-ms", "x"},
        {"--bogus"},
        {"extra"},
        {"--units", ""},
        {"--units", "1,"},
        {"--units", "1,256"},
        {"--units", "1;5"},
        {"--units", "1", "--address", "1"},
        {"--address=2", "--units=3"},
        {"--units", "5,5", "--image", "a.bin", "--save-image"},
        {"--listen", "127.0.0.1:4000"},
        {"--listen", "rfc2217://127.0.0.1:4000"},
        {"--listen", "tcp://:4000"},
        {"--listen", "tcp://127.0.0.1"},
        {"--listen", "tcp://127.0.0.1:"},
        {"--listen", "tcp://127.0.0.1:65536"},
        {"--listen", "tcp://0.0.0.0:4000"},
        {"--listen", "tcp://unit-host:4000"},
        {"--listen", "tcp://127.0.0.1:0", "--link", "/tmp/ttyTL7R"},
    };
    for (const auto& args : cases) {
        EXPECT_THROW(parseOptions(args), OptionError) << ::testing::PrintToString(args);
    }
}

// One unit keeps its file as given; each of several reads and writes its own beside it.
TEST(Options, EachUnitOfABusHasItsOwnAddressAndImage) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::uint8_t> addresses;
        std::vector<std::optional<std::string>> images;
    };
    // The address is appended only when there is more than one unit: --units 7 keeps u.bin just as
    // --address 7 does, while 1,5,5 gives u.bin.1 and u.bin.5. Without --image no unit has a file.
    const std::vector<Case> cases{
        {{}, {1}, {std::nullopt}},
        {{"--address", "7", "--image", "u.bin"}, {7}, {"u.bin"}},
        {{"--units", "7", "--image", "u.bin"}, {7}, {"u.bin"}},
        {{"--units", "1,5,17"}, {1, 5, 17}, {std::nullopt, std::nullopt, std::nullopt}},
        {{"--units", "1,5,5", "--image", "u.bin"}, {1, 5, 5}, {"u.bin.1", "u.bin.5", "u.bin.5"}},
    };
    for (const auto& c : cases) {
        const Options options = parseOptions(c.args);
        EXPECT_EQ(options.unitAddresses(), c.addresses) << ::testing::PrintToString(c.args);
        for (std::size_t unit = 0; unit < c.images.size(); ++unit) {
            // Asked by position in the list, not by address, because an address need not be
            // unique: positions 1 and 2 of 1,5,5 both give u.bin.5.
            EXPECT_EQ(options.imagePathOf(unit), c.images[unit])
                << ::testing::PrintToString(c.args) << " unit " << unit;
        }
    }
}

TEST(Options, HelpNamesEveryOptionAndFault) {
    const std::string help = usageText();
    for (const char* word : {"--address",
                             "--baud",
                             "--active",
                             "--link",
                             "--seed",
                             "--fault",
                             "--silent-channels",
                             "--record-format",
                             "--search-ms",
                             "--exit-on-stdin-eof",
                             "--quiet-loader",
                             "--echo",
                             "--ack-form",
                             "none",
                             "page",
                             "echo",
                             "noise",
                             "bad-lrc",
                             "drop-answers",
                             "loader-y",
                             "late:CMD:MS",
                             "--units",
                             "--listen",
                             "FILE.<address>",
                             "PTY ",
                             "LISTEN "}) {
        // A plain substring search, so the help may be reworded freely as long as these words
        // stay. The space after PTY and LISTEN ties the match to the start of the lines that
        // announce the port, which callers parse.
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace tl7r::sim
