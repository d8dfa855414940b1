/*
 * Drives a UnitLine over a fake port, fake timers and a fake clock, and checks what it tells its
 * subscribers and in which order. The fixture turns signals into strings in one shared list, and
 * the tests' own callbacks add to it, so a single comparison covers both content and order. Input
 * goes through receive, which feeds the port and then runs the timers due; output is taken back
 * from the port.
 */
#include "core/protocol/unit_line.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl7r {
namespace {

using test::frameWithLrc;

std::string textOf(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// What the line told, in order, as short words a test can compare.
class UnitLineTest : public ::testing::Test {
protected:
    UnitLineTest() {
        line.unitAddress().set("1");
        line.frameSent.connect([this](const LineFrame& frame) { record("sent", frame); });
        line.frameReceived.connect([this](const LineFrame& frame) { record("received", frame); });
        line.portLost.connect(
            [this](const std::string& reason) { events.push_back("lost: " + reason); });
        EXPECT_TRUE(line.open("/dev/ttyUSB0", "19200").ok());
    }

    // The verdict indexes the word table, so the table must keep the order of the enum. A garbled
    // frame gets its verdict word alone, without address, command or data.
    void record(const char* what, const LineFrame& frame) {
        static const char* verdicts[] = {"valid", "garbled", "echo"};
        std::string event = std::string(what) + " " + verdicts[static_cast<int>(frame.verdict)];
        if (frame.verdict != LineFrame::Verdict::Garbled) {
            event += " " + std::to_string(frame.address) + "/" + std::to_string(frame.command) +
                     ":" + test::hexOf(frame.data);
        }
        events.push_back(event);
        texts.push_back(textOf(frame.text));
        EXPECT_EQ(frame.time.hour, 10) << "stamped by the clock given";
    }

    void receive(const std::string& bytes) {
        fake.port.feed(bytes);
        fake.timers.runPending();
    }

    test::FakePlatform fake;
    // Built from the parts of fake, so fake has to be declared before it.
    UnitLine line{fake.lineParts()};
    std::vector<std::string> events;
    std::vector<std::string> texts;
};

// Command 52 is 0x34 in the frame, so address 1 with data 03 goes out as 013403. The received
// frame must be told before the answer callback runs.
TEST_F(UnitLineTest, AnExchangeIsToldAsFramesAroundItsAnswer) {
    ExchangeRequest request;
    request.command = 52;
    request.data = {0x03};
    request.onAnswer = [this](const Answer& answer) {
        events.push_back("answer " + test::hexOf(answer.data));
    };
    line.submit(std::move(request));
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("013403"));

    receive(frameWithLrc("0134030A0B"));
    EXPECT_EQ(events, (std::vector<std::string>{"sent valid 1/52:03", "received valid 1/52:030A0B",
                                                "answer 030A0B"}));
    // The text as it was on the wire, not what decoding left of it.
    EXPECT_EQ(texts,
              (std::vector<std::string>{frameWithLrc("013403"), frameWithLrc("0134030A0B")}));
    EXPECT_FALSE(line.busy());
}

TEST_F(UnitLineTest, UnaskedAnswersGoToTheirSubscribersAndGarbleToNobody) {
    std::vector<std::string> heard;
    line.subscribeUnasked(
        52, [&](const Answer& answer) { heard.push_back("52 " + test::hexOf(answer.data)); });
    line.subscribeUnasked(52 | kErrorAnswerBit, [&](const Answer&) { heard.push_back("refused"); });
    int checked = 0;
    line.answerChecked.connect([&](const Answer&) { ++checked; });

    // Four frames in one feed: 0x34 is 52, 0xB4 is 52 with the error bit 0x80, the third has a
    // wrong check byte, and 0x33 is 51, which nobody subscribed to. Three pass the check, two find
    // a subscriber.
    receive(frameWithLrc("013401") + frameWithLrc("01B4") + ":0134FF\r\n" + frameWithLrc("0133"));
    EXPECT_EQ(heard, (std::vector<std::string>{"52 01", "refused"}));
    EXPECT_EQ(checked, 3) << "the unrouted CMD51 answer passed the check too";
    EXPECT_EQ(events[2], "received garbled");
    EXPECT_TRUE(line.lights().CRCFailedInicator.isLit());
}

TEST_F(UnitLineTest, TheConvertersCopyIsToldAsEchoAndNeverTakenForTheAnswer) {
    line.setDropEcho(true);
    std::string answered;
    ExchangeRequest request;
    request.command = 50;
    request.onAnswer = [&](const Answer& answer) { answered = test::hexOf(answer.data); };
    line.submit(std::move(request));
    const std::string copy = fake.port.takeWritten();

    // The copy has the same address and command as the answer, just no data. Taken for the answer,
    // it would leave answered empty instead of 07.
    receive(copy + frameWithLrc("013207"));
    EXPECT_EQ(answered, "07");
    EXPECT_EQ(events, (std::vector<std::string>{
                          "sent valid 1/50:", "received echo 1/50:", "received valid 1/50:07"}));
}

TEST_F(UnitLineTest, ALostPortIsToldBeforeTheExchangesItEndsAndNothingIsReadAfter) {
    ExchangeRequest request;
    request.command = 50;
    request.onStop = [this](const ExchangeStop& stop) {
        events.push_back(stop.reason == StopReason::PortLost ? "stopped: port lost" : "stopped");
    };
    line.submit(std::move(request));
    // Drops the "sent" event, leaving the loss and what follows it.
    events.clear();

    fake.port.unplug("device removed");
    fake.port.unplug("device removed"); // the dead port complains again
    EXPECT_EQ(events, (std::vector<std::string>{"lost: device removed", "stopped: port lost"}));
    EXPECT_FALSE(line.isOpen());
    EXPECT_TRUE(fake.prompts.shown.empty()) << "what to show is the front end's";

    receive(frameWithLrc("013207"));
    EXPECT_EQ(events.size(), 2U);
}

TEST_F(UnitLineTest, RawBytesAreToldOnlyWhileMonitoring) {
    std::string raw;
    line.rawByte.connect([&](std::uint8_t byte) { raw += static_cast<char>(byte); });
    receive("ab");
    // The bytes "ab" came before this and stay unheard; from here the frame's delimiters are told
    // along with its contents.
    line.setMonitoring(true);
    receive("cd" + frameWithLrc("0133"));
    EXPECT_EQ(raw, "cd" + frameWithLrc("0133"));
}

TEST_F(UnitLineTest, APortThatDoesNotOpenIsNotRead) {
    line.close();
    fake.port.refuseOpen = true;
    EXPECT_FALSE(line.open("/dev/ttyUSB1", "19200").ok());
    // The port would open again now, so the silence below comes from the failed open alone.
    fake.port.refuseOpen = false;
    receive(frameWithLrc("013207"));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(line.writeRaw(std::vector<std::uint8_t>{'E'}), false);
}

} // namespace
} // namespace tl7r
