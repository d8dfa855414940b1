/*
 * Feeds raw text to the fake port and checks which frames reach a handler. The line collects hex
 * digits from ':' to CR LF, requires all bytes, LRC included, to add up to 0 modulo 256, and hands
 * the answer to the handler of its second byte. For 0133FFCD the sum is 0x200, so handler 0x33
 * gets it. dispatched keeps the answers in order of arrival, and answerBytes() lists their second
 * bytes.
 */
#include "core/foundation/conversions.h"
#include "core/foundation/handler_error.h"
#include "link_fixture.h"

#include <gtest/gtest.h>

namespace tl7r {
namespace {

using test::frameText;
using test::frameWithLrc;

class ReceiveLoopTest : public test::LinkFixture {};

TEST_F(ReceiveLoopTest, FramesArriveWholeInHalvesOrByteByByte) {
    const std::string text = frameText("0133FFCD") + frameText("0148B7");
    // The empty list stands for one byte at a time. The text is 11 + 9 = 20 characters, so the
    // first half stops between the CR and LF of the first frame.
    const std::vector<std::vector<std::size_t>> splits = {
        {text.size()}, {text.size() / 2, text.size() - text.size() / 2}, {}};
    for (const auto& split : splits) {
        dispatched.clear();
        std::size_t pos = 0;
        const auto pieces = split.empty() ? std::vector<std::size_t>(text.size(), 1) : split;
        for (std::size_t piece : pieces) {
            receive(text.substr(pos, piece));
            pos += piece;
            // The first frame is 11 characters long, so nothing may be decoded before that.
            if (pos < 11) {
                EXPECT_TRUE(dispatched.empty()) << "decoded before its CR LF";
            }
        }
        EXPECT_EQ(answerBytes(), (std::vector<int>{0x33, 0x48}));
    }
}

struct NoiseCase {
    const char* name;
    std::string line;
    std::vector<int> expected;
};

// In every case but the last a good frame follows or surrounds the bad text, which shows that the
// line recovers by itself. A frame cut short is given up at the next ':', and trailing text such
// as "abc" must not leave a frame half assembled.
TEST_F(ReceiveLoopTest, OnlyWellFormedFramesReachTheirHandlers) {
    const NoiseCase cases[] = {
        {"noise before, between and after",
         "xx\r\n" + frameText("0133FFCD") + "\n\rzz" + frameText("0148B7") + "abc",
         {0x33, 0x48}},
        {"a second ':' restarts the frame", ":0132" + frameText("0133FFCD"), {0x33}},
        {"CR without LF does not end a frame", ":0133FFCD\r" + frameText("0148B7"), {0x48}},
        {"LF without CR does not end a frame", ":0133FFCD\n" + frameText("0148B7"), {0x48}},
        {"wrong LRC is dropped", frameText("0133FFCE") + frameText("0148B7"), {0x48}},
        {"odd digit count is dropped", ":0133FFC\r\n" + frameText("0148B7"), {0x48}},
        {"no digits is dropped", ":\r\n" + frameText("0148B7"), {0x48}},
        {"unrouted answer byte reaches no handler", frameWithLrc("0177"), {}},
    };
    for (const auto& c : cases) {
        dispatched.clear();
        receive(c.line);
        EXPECT_EQ(answerBytes(), c.expected) << c.name;
        EXPECT_FALSE(formLine.assembling()) << c.name;
    }
}

TEST_F(ReceiveLoopTest, ZeroByteEndsThePassAndTheRestFollowsOnTheNextOne) {
    fake.port.feed(frameText("0133FFCD") + std::string(1, '\0') + frameText("0148B7"));
    // Runs only what is due now, so both frames must be handled without any time passing.
    fake.timers.advance(0);
    // The second frame waits for a pass that is scheduled at once, not for new bytes.
    EXPECT_EQ(answerBytes(), (std::vector<int>{0x33, 0x48}));
}

TEST_F(ReceiveLoopTest, BadFramesLightTheCrcIndicatorAndGoodOnesTheRxLight) {
    for (const std::string& bad : {frameText("0133FFCE"), std::string(":013\r\n")}) {
        // Puts the light out by hand, so that each bad frame has to light it anew.
        form.lights().CRCFailedTimerTimer();
        receive(bad);
        EXPECT_TRUE(form.lights().CRCFailedInicator.isLit()) << bad;
    }
    // The CRC light goes out 500 ms after the last bad frame, the RX light 100 ms after a good
    // one.
    fake.timers.advance(499);
    EXPECT_TRUE(form.lights().CRCFailedInicator.isLit());
    fake.timers.advance(1);
    EXPECT_FALSE(form.lights().CRCFailedInicator.isLit());

    receive(frameText("0133FFCD"));
    EXPECT_TRUE(form.lights().RXBar.isLit());
    fake.timers.advance(100);
    EXPECT_FALSE(form.lights().RXBar.isLit());
}

TEST_F(ReceiveLoopTest, AFrameThatWouldOverflowTheBufferIsDroppedUntilTheNextColon) {
    receive(":" + std::string(kReceiveBufferSize + 10, '0') + "\r\n" + frameText("0133FFCD"));
    EXPECT_EQ(answerBytes(), (std::vector<int>{0x33}));
    // The longest text that still fits, with room for its closing 0, is taken.
    const std::size_t digits = kReceiveBufferSize - 4;
    receive(":0133" + std::string(digits - 8, '0') + "FFCD\r\n");
    EXPECT_EQ(dispatched.back().decodedLength, static_cast<int>(digits / 2));
}

struct PickUpCase {
    bool autoDefine;
    std::string frame;
    std::string panel;
};

// The address is the first byte, shown in decimal: 0x0B gives 11. Panel and store are set to 1
// before each case, so a "1" afterwards means that the frame was not used.
TEST_F(ReceiveLoopTest, AddressIsPickedUpFromUnitAnswersOnlyWhenChecked) {
    const PickUpCase cases[] = {
        {true, frameWithLrc("0534000000"), "5"},
        {true, frameWithLrc("0710"), "1"},    // below the unit's commands
        {false, frameWithLrc("0934"), "1"},   // pick-up switched off
        {true, frameText("0B34FFFF"), "1"},   // fails its LRC: noise names no unit
        {true, frameWithLrc("B4"), "1"},      // too short to be an answer
        {true, frameWithLrc("0BB400"), "11"}, // a refusal still comes from the unit
    };
    for (const auto& c : cases) {
        form.unitAddress().set("1");
        fake.store.values["AdrBO"] = "1";
        form.menu().setChecked("MMAutoDefineAdrBO", c.autoDefine);
        receive(c.frame);
        EXPECT_EQ(form.statusBar().text(panel::kUnitAddress), c.panel) << c.frame;
        EXPECT_EQ(fake.store.values["AdrBO"], c.panel) << c.frame;
    }
}

// Active mode repeats the same address in every record; only a new one is stored.
TEST_F(ReceiveLoopTest, TheAddressIsStoredOnlyWhenItChanges) {
    form.unitAddress().set("1");
    fake.store.values["AdrBO"] = "1";
    // Cleared after the set-up, so that only writes caused by frames are counted.
    fake.store.writes.clear();
    for (int frame = 0; frame < 50; ++frame) {
        receive(frameWithLrc("0134000000"));
    }
    EXPECT_EQ(fake.store.writes["AdrBO"], 0);
    for (int frame = 0; frame < 50; ++frame) {
        receive(frameWithLrc("0534000000"));
    }
    EXPECT_EQ(fake.store.writes["AdrBO"], 1);
    EXPECT_EQ(fake.store.values["AdrBO"], "5");
}

// A message box keeps events running while its handler is still on the stack. Frames that arrive
// meanwhile must wait for the handler to return and are then delivered in order.
TEST_F(ReceiveLoopTest, AHandlerIsNeverEnteredAgainWhileItsBoxIsOpen) {
    int depth = 0;
    int maxDepth = 0;
    // Replaces the fixture's handler for 0x33, so this one has to record the answer itself. It
    // does so before the box opens, which is why one answer is counted inside it.
    formLine.subscribeUnasked(0x33, [&](const Answer& answer) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        record(answer);
        fake.prompts.message("ТЛ7Р", "answer", PromptIcon::Information);
        --depth;
    });
    bool nestedOnce = false;
    fake.prompts.whileOpen = [&] {
        // The second 0x33 opens a box as well; without this guard each box would feed new frames
        // and the test would not end.
        if (nestedOnce) {
            return;
        }
        nestedOnce = true;
        // Inside the modal box: more frames arrive and the timers keep firing.
        fake.port.feed(frameText("0133FFCD") + frameText("0148B7"));
        fake.timers.advance(50);
        EXPECT_EQ(dispatched.size(), 1u) << "assembled while a handler was running";
    };
    receive(frameText("0133FFCD"));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(answerBytes(), (std::vector<int>{0x33, 0x33, 0x48}));
}

// The exception stops at the loop, which shows its text in a box and goes on to the next frame.
// 0x33 is missing from the list because the handler that records it was replaced by the throwing
// one.
TEST_F(ReceiveLoopTest, AHandlerErrorIsShownAndTheLoopGoesOn) {
    formLine.subscribeUnasked(
        0x33, [](const Answer&) { throw ConversionError(ConversionErrorText("x")); });
    receive(frameText("0133FFCD") + frameText("0148B7"));
    EXPECT_EQ(answerBytes(), (std::vector<int>{0x48}));
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].caption, "Конфигуратор ТЛ7Р::Влагомеры");
    EXPECT_EQ(fake.prompts.shown[0].text, "'x' не является допустимым целым числом");
}

} // namespace
} // namespace tl7r
