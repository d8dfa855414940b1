#pragma once

#include "core/protocol/unit_line.h"

#include "core/platform/platform.h"
#include "fake_prompts.h"
#include "fake_serial_port.h"
#include "sim_timers.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tl7r::test {

class MemorySettingsStore : public AppSettingsStore {
public:
    std::vector<std::string> names() const override {
        std::vector<std::string> result;
        for (const auto& entry : values) {
            result.push_back(entry.first);
        }
        return result;
    }
    std::optional<std::string> value(const std::string& name) const override {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    bool setValue(const std::string& name, const std::string& text) override {
        ++writes[name];
        if (readOnly) {
            return false;
        }
        values[name] = text;
        return true;
    }

    std::map<std::string, std::string> values;
    bool readOnly = false;
    // Every attempt to store a value, refused ones included.
    std::map<std::string, int> writes;
};

class FakeClock : public Clock {
public:
    LocalDateTime now() const override { return time; }
    LocalDateTime time{2026, 12, 15, 10, 30, 0, 0};
};

class FakeLocale : public LocaleInfo {
public:
    char decimalSeparator() const override { return separator; }
    char separator = ',';
};

class FakeTextMeasurer : public TextMeasurer {
public:
    int textWidth(const std::string& text, const FontSpec& font) const override {
        return static_cast<int>(text.size()) *
               (font.pointSize > 0 ? font.pointSize : desktopPointSize);
    }
    // What the desktop's own size (0) stands for.
    int desktopPointSize = 8;
};

class FakeFileDialogs : public FileDialogs {
public:
    std::optional<std::string> chooseFileToOpen(const FileDialogRequest& request) override {
        requests.push_back(request);
        return openAnswer;
    }
    std::optional<std::string> chooseFileToSave(const FileDialogRequest& request) override {
        requests.push_back(request);
        return saveAnswer;
    }
    std::optional<std::string> openAnswer;
    std::optional<std::string> saveAnswer;
    // Every dialog asked for, in order.
    std::vector<FileDialogRequest> requests;
};

class FakePortEnumerator : public PortEnumerator {
public:
    std::vector<PortDescription> availablePorts() const override { return ports; }
    std::vector<PortDescription> ports;
};

// Records the programs it is asked to start; fails as told.
class FakeProcessLauncher : public ProcessLauncher {
public:
    std::optional<LaunchFailure> replaceWith(const std::string& program) override {
        started.push_back(program);
        return failure;
    }
    std::vector<std::string> started;
    std::optional<LaunchFailure> failure;
};

class FakeWaitCursor : public WaitCursor {
public:
    void show() override { shown = true; }
    void restore() override { shown = false; }
    bool shown = false;
};

// One of each fake, with the settings a configured machine has.
// The fake port is a converter that does not echo, and the engineer has said so: no
// copy to drop, and no probe before requests whose answer may repeat them. The echo tests
// turn the drop on.
struct FakePlatform {
    FakePlatform() {
        store.values = {{"DropEcho", "0"},
                        {"MainTableClearTimeOut", "60"},
                        {"WaitAnsewer", "60"},
                        {"BaudRate", "19200"},
                        {"CurrCOMM", "/dev/ttyUSB0"},
                        {"AdrBO", "1"},
                        {"SettingsPath", "/tmp/tl7r/settings"},
                        {"DataPath", "/tmp/tl7r/data"}};
    }

    FakeSerialPort port;
    SimTimers timers;
    FakePrompts prompts;
    FakeFileDialogs fileDialogs;
    MemorySettingsStore store;
    FakeClock clock;
    FakeLocale locale;
    FakeTextMeasurer textMeasurer;
    FakeWaitCursor waitCursor;
    FakePortEnumerator ports;
    FakeProcessLauncher launcher;
    Platform platform{port,   timers,       prompts,    fileDialogs, store,   clock,
                      locale, textMeasurer, waitCursor, ports,       launcher};

    // The line as the configurator builds it, on these fakes.
    UnitLine::Parts lineParts() { return {port, timers, prompts, clock}; }
};

} // namespace tl7r::test
