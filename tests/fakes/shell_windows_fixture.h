#pragma once

#include "core/shell/configurator_app.h"
#include "core/shell/shell_windows.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tl7r::test {

class FakePortEnumerator : public PortEnumerator {
public:
    std::vector<PortDescription> availablePorts() const override { return ports; }
    std::vector<PortDescription> ports;
};

// All windows on fakes, the shell windows bound to the main window, the port
// open and receiving. The hooks of the measurement side only record.
class ShellWindowsFixture : public ::testing::Test {
protected:
    ShellWindowsFixture() {
        ShellWindowHooks hooks;
        hooks.setClearTimeout = [this](int seconds) { clearTimeout = seconds; };
        hooks.setAnswerWaitLimit = [this](int seconds) { answerWaitLimit = seconds; };
        ConnectShellWindows(app, fake.prompts, &ports, std::move(hooks));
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
    FakePortEnumerator ports;
    ConfiguratorApp app{fake.platform,
                        StartupEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"}};
    std::optional<int> clearTimeout;
    std::optional<int> answerWaitLimit;
};

} // namespace tl7r::test
