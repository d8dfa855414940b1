/*
 * Drives ConnectionStatus, the text and warning flag that tell how long ago the unit last
 * answered, first alone on simulated timers and then through the main form's status bar. Port
 * events and accepted frames set the state anew and advancing the fake clock ages it, so no test
 * waits in real time.
 */
#include "core/link/connection_status.h"
#include "link_fixture.h"
#include "sim_timers.h"

#include <gtest/gtest.h>

namespace tl7r {
namespace {

using test::frameText;

TEST(ConnectionStatus, AgesBySecondsAndWarnsPastTheLimit) {
    test::SimTimers timers;
    ConnectionStatus status(timers);
    status.setWarningSeconds(3);
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* text;
        bool warning;
    };
    // The steps share one status object, so the order matters. The limit is 3 s and the warning
    // needs more than that: 3000 ms of silence stays quiet, the next 1000 ms raises it. After a
    // frame, 999 + 1 ms makes the first full second.
    const Step steps[] = {
        {"at start", [] {}, "порт закрыт", false},
        {"opened", [&] { status.portOpened(); }, "нет ответа", false},
        {"silent up to the limit", [&] { timers.advance(3000); }, "нет ответа", false},
        {"silent past it", [&] { timers.advance(1000); }, "нет ответа", true},
        {"a frame", [&] { status.frameReceived(); }, "ответ 0 с назад", false},
        {"just before a second", [&] { timers.advance(999); }, "ответ 0 с назад", false},
        {"a second later", [&] { timers.advance(1); }, "ответ 1 с назад", false},
        {"at the limit", [&] { timers.advance(2000); }, "ответ 3 с назад", false},
        {"past it", [&] { timers.advance(1000); }, "ответ 4 с назад", true},
        {"the limit raised", [&] { status.setWarningSeconds(60); }, "ответ 4 с назад", false},
        {"lost", [&] { status.portLost(); }, "порт потерян", true},
        {"no frame counts while lost", [&] { status.frameReceived(); }, "порт потерян", true},
        {"back", [&] { status.portOpened(); }, "нет ответа", false},
        {"closed by hand", [&] { status.portClosed(); }, "порт закрыт", false},
        {"no ticking while closed", [&] { timers.advance(120000); }, "порт закрыт", false},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(status.text(), step.text) << step.what;
        EXPECT_EQ(status.warning(), step.warning) << step.what;
    }
}

class ConnectionPanel : public test::LinkFixture {
protected:
    const StatusPanel& connection() { return form.statusBar().panel(panel::kConnection); }
};

TEST_F(ConnectionPanel, OnlyAFrameThatPassesItsCheckCountsAsAnAnswer) {
    EXPECT_EQ(connection().text, "нет ответа");
    // 01 + 33 + FF is 133 hex; the low byte 33 has the two's complement CD, which makes the frame
    // valid. CE below misses it by one.
    receive(frameText("0133FFCD"));
    EXPECT_EQ(connection().text, "ответ 0 с назад");
    fake.timers.advance(2000);
    receive(frameText("0133FFCE")); // wrong LRC
    EXPECT_EQ(connection().text, "ответ 2 с назад");
    // The limit is the answer limit of query mode: "WaitAnsewer", 60 s here.
    fake.timers.advance(58000);
    // 2 s and 58 s make exactly 60, still within the limit; had the rejected frame restarted the
    // count, the age would be 58.
    EXPECT_FALSE(connection().warning);
    fake.timers.advance(1000);
    EXPECT_TRUE(connection().warning);
    EXPECT_EQ(connection().text, "ответ 61 с назад");
}

} // namespace
} // namespace tl7r
