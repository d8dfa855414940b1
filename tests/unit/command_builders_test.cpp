/*
 * Pins down the exact text that requests put on a fake serial port: a colon, then address,
 * command, data and LRC as upper-case hex pairs, then CR LF. Requests start from a direct send on
 * the line object or from a click on a form menu item, and both take the unit address from the
 * form's address field. Direct sends go out at once, while a clicked request waits until the one
 * before it is answered or has run out.
 */
#include "core/protocol/commands.h"
#include "core/shell/main_form.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tl7r {
namespace {

using test::frameWithLrc;

class CommandBuildersTest : public ::testing::Test {
protected:
    // The ASSERT macros return from the function, which a constructor does not allow, so a failed
    // open is only recorded and the test body still runs.
    CommandBuildersTest() { EXPECT_TRUE(form.OpenPort("/dev/ttyUSB0", "19200")); }

    void showAddress(const std::string& text) { form.unitAddress().set(text); }

    test::FakePlatform fake;
    // Members are built in declaration order, and form is given fake.platform, formLine and
    // progressWindow, so it has to stay below them.
    UnitLine formLine{fake.lineParts()};
    TfrmProgressBar progressWindow;
    TMainForm form{fake.platform, formLine,
                   StartupEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"}, progressWindow};
};

TEST_F(CommandBuildersTest, EachBuilderLaysOutAddressCommandDataAndLrc) {
    const std::vector<std::uint8_t> page = {0x05, 0xA0, 0x00, 0x7F};
    struct Case {
        const char* address;
        std::function<void(UnitLine&)> send;
        std::string expected;
    };
    // The LRC brings the byte sum to zero modulo 256: 01 + 32 = 33 gives CD, and 01 + 33 + FF =
    // 133 keeps 33 and gives CD again. Only the low eight bits of the address travel, so 257 goes
    // out as 01, 256 as 00 and -1 as FF.
    const Case cases[] = {
        {"1", [](UnitLine& f) { f.send(cmd::CMD50); }, ":0132CD\r\n"},
        {"1", [](UnitLine& f) { f.send(cmd::CMD51, std::vector<std::uint8_t>{0xFF}); },
         ":0133FFCD\r\n"},
        {"257", [](UnitLine& f) { f.send(cmd::CMD50); }, ":0132CD\r\n"},
        {"256", [](UnitLine& f) { f.send(cmd::CMD50); }, ":0032CE\r\n"},
        {"-1", [](UnitLine& f) { f.send(cmd::CMD72); }, frameWithLrc("FF48")},
        {"1", [](UnitLine& f) { f.send(cmd::CMD50, {}); }, ":0132CD\r\n"},
        {"17", [&page](UnitLine& f) { f.send(cmd::CMD86, page); }, frameWithLrc("115605A0007F")},
    };
    for (const auto& c : cases) {
        showAddress(c.address);
        c.send(formLine);
        EXPECT_EQ(fake.port.takeWritten(), c.expected) << "address " << c.address;
    }
    EXPECT_TRUE(fake.prompts.shown.empty());
}

TEST_F(CommandBuildersTest, TheLongestPayloadGoesOutWhole) {
    std::vector<std::uint8_t> page(129);
    std::string hex = "0156";
    for (std::size_t i = 0; i < page.size(); ++i) {
        // The product wraps at 256, so i = 37 gives 259 and stores 03; the hex is built from the
        // stored byte, high nibble first.
        page[i] = static_cast<std::uint8_t>(i * 7);
        static const char* digits = "0123456789ABCDEF";
        hex += digits[page[i] >> 4];
        hex += digits[page[i] & 0x0F];
    }
    formLine.send(cmd::CMD86, page);
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc(hex));
}

TEST_F(CommandBuildersTest, BackToBackRequestsBothGoOut) {
    formLine.send(cmd::CMD50);
    formLine.send(cmd::CMD51, std::vector<std::uint8_t>{0xFF});
    EXPECT_EQ(fake.port.takeWritten(), ":0132CD\r\n:0133FFCD\r\n");
}

TEST_F(CommandBuildersTest, AnAddressThatIsNoIntegerSendsNothingAndIsShown) {
    for (const char* text : {"", "1a", " 1", "1.0"}) {
        fake.prompts.shown.clear();
        showAddress(text);
        form.menu().click("mmCMD50GetStatusBO");
        EXPECT_EQ(fake.port.takeWritten(), "") << '"' << text << '"';
        // Fatal on purpose: the next lines index shown[0], which must exist.
        ASSERT_EQ(fake.prompts.shown.size(), 1u) << '"' << text << '"';
        EXPECT_EQ(fake.prompts.shown[0].caption, kApplicationTitle);
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
    }
}

TEST_F(CommandBuildersTest, EachCommandMenuItemSendsItsRequest) {
    const std::pair<const char*, std::string> cases[] = {
        {"mmCMD50GetStatusBO", ":0132CD\r\n"},
        {"MMStartMes", ":0133FFCD\r\n"},
        {"MMStopMes", frameWithLrc("013300")},
        {"MMActiveRegOn", frameWithLrc("014CFF")},
        {"MMActiveRegOff", frameWithLrc("014C00")},
        {"MMBootLoader", frameWithLrc("0147")},
        {"N721", frameWithLrc("0148")},
    };
    for (const auto& [item, expected] : cases) {
        form.menu().click(item);
        EXPECT_EQ(fake.port.takeWritten(), expected) << item;
        EXPECT_TRUE(fake.prompts.shown.empty()) << item;
        // Unanswered, so let it run out before the next one may go out.
        fake.timers.advance(5000);
        // Drops whatever the wait wrote or showed, so the next pass sees only its own frame.
        fake.port.takeWritten();
        fake.prompts.shown.clear();
    }
}

TEST_F(CommandBuildersTest, ARequestMadeWhileAnotherWaitsGoesOutAfterItsAnswer) {
    form.menu().click("mmCMD50GetStatusBO");
    form.menu().click("N721");
    EXPECT_EQ(fake.port.takeWritten(), ":0132CD\r\n");
    // The answer repeats address 01 and command 32 of the waiting request; the queued one goes out
    // once the pending timers have run.
    fake.port.feed(frameWithLrc("013205"));
    fake.timers.runPending();
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("0148"));
}

} // namespace
} // namespace tl7r
