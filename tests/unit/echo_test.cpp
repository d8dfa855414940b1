/*
 * Checks how a line's echo of what was sent is told from the unit's answers, first on EchoFilter
 * alone and then through the whole program on the fake port. The filter compares received frames
 * with the request just sent and learns on the way whether the line echoes. Answers that repeat
 * their request byte for byte are the hard case, so a probe goes out first while the line is still
 * unknown. The program tests also look at the line log, the prompts and the stored choice.
 */
#include "core/link/echo_filter.h"
#include "shell_windows_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl7r {
namespace {

using test::frameWithLrc;

// What happens on the line, in order: '>' a frame sent, '<' a frame received.
struct Step {
    char way;
    std::string frame;
    // For a received frame: whether it goes on to the dispatcher.
    bool passes = true;
};

struct EchoCase {
    const char* name;
    bool enabled;
    std::vector<Step> steps;
    EchoFilter::LineEchoes learned;
};

TEST(EchoFilter, DropsTheCopyOfTheRequestJustSentAndNothingElse) {
    const std::string status = frameWithLrc("0132");
    const std::string statusAnswer = frameWithLrc("0132FF");
    const std::string start = frameWithLrc("0133FF"); // its answer repeats it byte for byte
    const std::string record = frameWithLrc("01340102");
    // A status answer carries one data byte more than its request, so a copy of the request proves
    // an echo. For 0133FF copy and answer are the same bytes: while the line is unknown the first
    // one passes, and a second one for the same request is dropped and settles on Yes. An answer
    // with no copy before it settles on No, which a later copy of a status request can still turn
    // into Yes.
    const std::vector<EchoCase> cases{
        {"echo, then the answer",
         true,
         {{'>', status}, {'<', status, false}, {'<', statusAnswer}},
         EchoFilter::LineEchoes::Yes},
        {"known to echo: the echo, then an answer the same as the request",
         true,
         {{'>', status},
          {'<', status, false},
          {'<', statusAnswer},
          {'>', start},
          {'<', start, false},
          {'<', start}},
         EchoFilter::LineEchoes::Yes},
        {"a record of active mode between the request and its echo",
         true,
         {{'>', status}, {'<', record}, {'<', status, false}, {'<', statusAnswer}},
         EchoFilter::LineEchoes::Yes},
        {"a line without echo: once learned, an answer like its request is taken",
         true,
         {{'>', status}, {'<', statusAnswer}, {'>', start}, {'<', start}},
         EchoFilter::LineEchoes::No},
        {"not yet learned: the copy of a request answered by its own bytes is the answer",
         true,
         {{'>', start}, {'<', start}, {'>', start}, {'<', start}},
         EchoFilter::LineEchoes::Unknown},
        {"not yet learned: a second copy of such a request tells the line echoes",
         true,
         {{'>', start}, {'<', start}, {'<', start, false}, {'>', status}, {'<', status, false}},
         EchoFilter::LineEchoes::Yes},
        {"the copy of a request whose answer never repeats it: the line echoes",
         true,
         {{'>', status}, {'<', status, false}},
         EchoFilter::LineEchoes::Yes},
        {"thought not to echo: such a copy is still no answer",
         true,
         {{'>', status}, {'<', statusAnswer}, {'>', status}, {'<', status, false}},
         EchoFilter::LineEchoes::Yes},
        {"a copy arriving after the answer is no echo",
         true,
         {{'>', status}, {'<', statusAnswer}, {'<', status}},
         EchoFilter::LineEchoes::No},
        {"the drop turned off",
         false,
         {{'>', status}, {'<', status}, {'<', statusAnswer}},
         EchoFilter::LineEchoes::Unknown},
    };
    for (const auto& c : cases) {
        EchoFilter filter;
        filter.setEnabled(c.enabled);
        // Marks 33 hex as a command whose answer may equal its request. The filter is new for each
        // case, so nothing learned carries over.
        filter.setAnswerRepeatsRequest(0x33);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            const auto* text = reinterpret_cast<const std::uint8_t*>(step.frame.data());
            if (step.way == '>') {
                filter.frameSent(text, step.frame.size());
            } else {
                // takeEcho returns true for a frame to be dropped, the opposite of passes. The
                // same call also teaches the filter, so the steps have to run in order.
                EXPECT_EQ(!filter.takeEcho(text, step.frame.size()), step.passes)
                    << c.name << ", step " << i;
            }
        }
        EXPECT_EQ(filter.lineEchoes(), c.learned) << c.name;
    }
}

// The probe sent while unsure: a copy of it says the line echoes, silence or an answer
// without a copy says it does not; either way the filter is sure afterwards.
TEST(EchoFilter, IsUnsureOnlyOfAnswersThatMayRepeatTheirRequestUntilItKnows) {
    const std::string probe = frameWithLrc("0132");
    const auto* text = reinterpret_cast<const std::uint8_t*>(probe.data());
    for (const bool copyCame : {false, true}) {
        EchoFilter filter;
        filter.setAnswerRepeatsRequest(0x48);
        // 48 hex was marked above and 32 was not; doubt exists just for marked commands, and just
        // until the line is known.
        EXPECT_TRUE(filter.unsureOf(0x48));
        EXPECT_FALSE(filter.unsureOf(0x32));
        filter.frameSent(text, probe.size());
        if (copyCame) {
            EXPECT_TRUE(filter.takeEcho(text, probe.size()));
        }
        // With no copy taken, ending the probe is itself what settles on No; after a copy the Yes
        // stands.
        filter.probeEnded();
        EXPECT_EQ(filter.lineEchoes(),
                  copyCame ? EchoFilter::LineEchoes::Yes : EchoFilter::LineEchoes::No);
        EXPECT_FALSE(filter.unsureOf(0x48));
        // reset() forgets what was learned, so the doubt returns; switching the drop off then
        // removes it without anything having been learned.
        filter.reset();
        EXPECT_TRUE(filter.unsureOf(0x48)) << "another port";
        filter.setEnabled(false);
        EXPECT_FALSE(filter.unsureOf(0x48)) << "nothing to be unsure of with the drop off";
    }
}

// The configurator on the fake port, the line monitor running.
class EchoOnTheLine : public test::ShellWindowsFixture {
protected:
    EchoOnTheLine() {
        click("MMDropEcho"); // the fakes start with it off
        // A fixed clock makes the logged times exact; its last field is the milliseconds. The
        // RSDataRecivClick below starts the logging, and another one stops it again.
        fake.clock.time = {2026, 12, 15, 9, 0, 0, 250};
        click("MMRSMonitor");
        app.DataRSForm->RSDataRecivClick();
    }
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < (*app.lineLog).size(); ++i) {
            lines.push_back((*app.lineLog).rowText(i));
        }
        return lines;
    }
};

TEST_F(EchoOnTheLine, TheEchoIsDroppedAndTheAnswerAfterItTaken) {
    EXPECT_TRUE(main().menu().item("MMDropEcho").checked);
    click("mmCMD50GetStatusBO");
    ASSERT_EQ(fake.port.takeWritten(), ":0132CD\r\n");

    receive(":0132CD\r\n");
    EXPECT_TRUE(fake.prompts.shown.empty());
    EXPECT_FALSE(main().lights().CRCFailedInicator.isLit());
    EXPECT_TRUE(app.line->busy()) << "the request still waits for its answer";

    // Moved on between echo and answer, so that the log shows the answer with a time of its own.
    fake.clock.time.millisecond = 300;
    receive(frameWithLrc("013205"));
    EXPECT_EQ(fake.prompts.texts(),
              std::vector<std::string>{"В КРТ разрешен опрос измерительного канала 1 3 "});
    EXPECT_FALSE(app.line->busy());
    // The fields are time, direction, unit address, command, number of data bytes and frame text.
    // The echo has the command and the count 0 of its request, while the answer's single byte 05
    // counts 1. Its LRC comes from 01 + 32 + 05 = 38 hex, whose two's complement is C8.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "2026-12-15 09:00:00.250\t→\t1\tCMD50 состояние БО\t0\t:0132CD",
                              "2026-12-15 09:00:00.250\t← эхо\t1\tCMD50 состояние БО\t0\t:0132CD",
                              "2026-12-15 09:00:00.300\t←\t1\tCMD50 состояние БО\t1\t:013205C8",
                          }));
    EXPECT_EQ(app.DataRSForm->frameEntryCount(), 2u) << "the received lists keep the copy";
}

// An answer made of its request's own bytes, on an echoing line: before such a request the
// line probes with a status request, whose copy tells the echo, so the request's own copy is
// never taken for its answer, even when the unit then stays silent.
TEST_F(EchoOnTheLine, AnAnswerLikeItsRequestIsHandledOnceOnAnEchoingLine) {
    const std::string probe = frameWithLrc("0132");
    click("MMActiveRegOn");
    ASSERT_EQ(fake.port.takeWritten(), probe) << "the probe first";
    // The copy settles that the line echoes, the answer ends the probe, and the command waiting
    // behind it goes out within this call, ready for round 0 to read.
    receive(probe + frameWithLrc("013205"));
    EXPECT_TRUE(fake.prompts.shown.empty()) << "the probe's answer is its own business";
    EXPECT_EQ(app.line->lineEchoes(), EchoFilter::LineEchoes::Yes);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        fake.prompts.shown.clear();
        // Round 0 uses the request that the first click left behind the probe. In round 1 the line
        // is known to echo, so the click sends the request with no probe in front.
        if (round == 1) {
            click("MMActiveRegOn");
        }
        const std::string request = fake.port.takeWritten();
        ASSERT_EQ(request, frameWithLrc("014CFF"));
        // Of two identical frames the first is dropped as the echo and the second ends the
        // exchange; exactly one box shows that they were not both taken as answers.
        receive(request + request);
        EXPECT_EQ(fake.prompts.texts(), std::vector<std::string>{"Команда выполнена"});
        EXPECT_FALSE(app.line->busy());
    }
}

TEST_F(EchoOnTheLine, TheCopyOfAResetIsNoAnswerWhenTheUnitIsSilent) {
    const std::string probe = frameWithLrc("0132");
    click("N721");
    ASSERT_EQ(fake.port.takeWritten(), probe);
    receive(probe); // the converter's copy, and no unit answers
    fake.timers.advance(5000);
    // The written bytes have to be the reset alone: the silent probe was given up without a second
    // try and did not hold the user's command back.
    const std::string reset = fake.port.takeWritten();
    ASSERT_EQ(reset, frameWithLrc("0148"));
    receive(reset);
    fake.timers.advance(5000);
    EXPECT_EQ(fake.port.takeWritten(), "") << "a reset is not sent again";
    ASSERT_EQ(fake.prompts.texts().size(), 1u);
    // With its copy dropped, the reset ends as unanswered, and the text adds that it may have been
    // carried out all the same.
    EXPECT_NE(fake.prompts.texts()[0].find("КРТ не отвечает: Сброс контроллера (CMD72)."),
              std::string::npos);
    EXPECT_NE(fake.prompts.texts()[0].find(kMayHaveBeenApplied), std::string::npos);
}

TEST_F(EchoOnTheLine, TurnedOffTheCopyIsReceivedTrafficAndTheChoiceIsKept) {
    click("MMDropEcho");
    EXPECT_FALSE(main().menu().item("MMDropEcho").checked);
    EXPECT_EQ(fake.store.values["DropEcho"], "0");
    app.line->send(0x48);
    receive(frameWithLrc("0148"));
    // Row 0 is the request and row 1 its copy, now marked as received instead of as an echo.
    ASSERT_EQ((*app.lineLog).size(), 2u);
    EXPECT_EQ((*app.lineLog).row(1).direction, LineDirection::Received);

    // A second form on the same fake store plays the next start of the program and finds the 0
    // saved above. Erasing the key further down shows what a first start gets.
    UnitLine againLine{fake.lineParts()};

    TfrmProgressBar againProgress;
    TMainForm again{fake.platform, againLine,
                    StartupEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"}, againProgress};
    EXPECT_FALSE(again.menu().item("MMDropEcho").checked);

    fake.store.values.erase("DropEcho");
    UnitLine freshLine{fake.lineParts()};
    TfrmProgressBar freshProgress;
    TMainForm fresh{fake.platform, freshLine,
                    StartupEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"}, freshProgress};
    EXPECT_TRUE(fresh.menu().item("MMDropEcho").checked) << "on unless chosen otherwise";
}

TEST_F(EchoOnTheLine, BytesOutsideFramesAndACutOffFrameAreLoggedAsNoise) {
    // A colon starts a new frame wherever it comes. So xy is one entry, :0132 cut off by the
    // second colon is another, and the complete frame after them is still read as Ok.
    receive("xy:0132" + frameWithLrc("013205"));
    const LineLog& log = (*app.lineLog);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.row(0).status, FrameStatus::Noise);
    EXPECT_EQ(log.row(0).text, "xy");
    EXPECT_EQ(log.row(1).text, ":0132");
    EXPECT_EQ(log.row(2).status, FrameStatus::Ok);
}

TEST_F(EchoOnTheLine, NothingIsLoggedWhileTheMonitorIsStopped) {
    // This click stops the logging that the fixture started. The frame received below equals the
    // request sent with 32 hex, so it is an echo.
    app.DataRSForm->RSDataRecivClick();
    app.line->send(0x32);
    receive(":0132CD\r\nzz");
    EXPECT_EQ((*app.lineLog).size(), 0u);
    EXPECT_FALSE(main().lights().CRCFailedInicator.isLit()) << "the echo is dropped all the same";
}

} // namespace
} // namespace tl7r
