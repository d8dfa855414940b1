#pragma once

#include "core/shell/configurator_app.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tl7r::test {

// All windows on fakes, the port open and receiving. What the port dialog tells the
// measurement side is recorded too.
class ShellWindowsFixture : public ::testing::Test {
protected:
    ShellWindowsFixture() {
        app.COMMPortForm->clearTimeoutChosen.connect(
            [this](int seconds) { clearTimeout = seconds; });
        app.COMMPortForm->answerWaitLimitChosen.connect(
            [this](int seconds) { answerWaitLimit = seconds; });
        EXPECT_TRUE(main().OpenPort("/dev/ttyUSB0", "19200"));
    }

    TMainForm& main() { return *app.MainForm; }
    // The unit sends text and the event loop gets to run.
    void receive(const std::string& text) {
        fake.port.feed(text);
        fake.timers.runPending();
    }
    void click(const std::string& menuItem) { main().menu().click(menuItem); }
    std::string panel(std::size_t index) { return main().statusBar().text(index); }

    FakePlatform fake;
    FakePortEnumerator& ports = fake.ports;
    ConfiguratorApp app{fake.platform,
                        StartupEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"}};
    std::optional<int> clearTimeout;
    std::optional<int> answerWaitLimit;
};

} // namespace tl7r::test
