#pragma once

#include "core/shell/main_form.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl7r::test {

struct DispatchedFrame {
    int answerByte = 0;
    int address = 0;
    int decodedLength = 0;
};

// The line and the main window on fakes, the port open and receiving, recording the
// frames that reach the handlers of a few answer bytes.
class LinkFixture : public ::testing::Test {
protected:
    LinkFixture() {
        for (int answer : {0x32, 0x33, 0x34, 0x48, 0x99}) {
            formLine.subscribeUnasked(static_cast<std::uint8_t>(answer),
                                      [this](const Answer& frame) { record(frame); });
        }
        EXPECT_TRUE(form.OpenPort("/dev/ttyUSB0", "19200"));
    }

    void record(const Answer& answer) {
        dispatched.push_back(
            {answer.answerByte, answer.address, static_cast<int>(answer.data.size()) + 3});
    }

    // The unit sends text and the event loop gets to run.
    void receive(const std::string& text) {
        fake.port.feed(text);
        fake.timers.runPending();
    }

    std::vector<int> answerBytes() const {
        std::vector<int> result;
        for (const auto& frame : dispatched) {
            result.push_back(frame.answerByte);
        }
        return result;
    }

    FakePlatform fake;
    UnitLine formLine{fake.lineParts()};
    TfrmProgressBar progressWindow;
    TMainForm form{fake.platform, formLine,
                   StartupEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"}, progressWindow};
    std::vector<DispatchedFrame> dispatched;
};

} // namespace tl7r::test
