/*
 * Builds the whole application on fakes over a temporary settings folder and gives tests short
 * ways to play the unit and see what came of it. The constructor stores the folder's path before
 * it creates the application, then opens the port. A test feeds answers in with unitSays and
 * checks the bytes sent and the prompts recorded. The fixture itself creates the folder only in
 * writeFile.
 */
#pragma once

#include "core/settings/default_settings_image.h"
#include "core/shell/configurator_app.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tl7r::test {

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> defaultImage() {
    const SettingsImage image = DefaultSettingsImage();
    return {image.begin(), image.end()};
}

// The default image with `region` in place at `offset`.
inline std::vector<std::uint8_t> imageWith(std::size_t offset,
                                           const std::vector<std::uint8_t>& region) {
    // The region has to end within the image: the copy overwrites bytes in place and does not grow
    // the vector.
    std::vector<std::uint8_t> image = defaultImage();
    std::copy(region.begin(), region.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    return image;
}

// Every window on fakes over a settings folder of its own, the port open and receiving.
// Each test gets a fresh folder under `rootPrefix`, gone when the test ends.
class SettingsWindowsFixture : public ::testing::Test {
protected:
    explicit SettingsWindowsFixture(const std::string& rootPrefix) {
        // The random suffix keeps test processes that run side by side out of each other's
        // folders.
        root = std::filesystem::temp_directory_path() /
               (rootPrefix + std::to_string(std::random_device{}()));
        folder = root / "Settings";
        fake.store.values["SettingsPath"] = folder.string();
        app = std::make_unique<ConfiguratorApp>(fake.platform, StartupEnvironment{root.string()});
        EXPECT_TRUE(app->MainForm->OpenPort("/dev/ttyUSB0", "19200"));
        file = folder / "KRT1_SETTINGS.BIN";
    }
    ~SettingsWindowsFixture() override {
        // The application goes before its folder, so files it may hold are let go first. The error
        // code keeps a failed removal from throwing out of the destructor.
        app.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // The unit answers with address, answer byte and data given in hex.
    void unitSays(const std::string& hex) {
        fake.port.feed(frameWithLrc(hex));
        // Fires the timers already due, so work put off to a zero timer is done before the test
        // looks.
        fake.timers.runPending();
    }
    std::string sent() { return fake.port.takeWritten(); }
    std::vector<std::string> texts() const { return fake.prompts.texts(); }
    std::string lastText() const { return texts().empty() ? "" : texts().back(); }
    void forgetPrompts() { fake.prompts.shown.clear(); }
    void writeFile(const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories(folder);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path root;
    std::filesystem::path folder;
    std::filesystem::path file;
    FakePlatform fake;
    std::unique_ptr<ConfiguratorApp> app;
};

} // namespace tl7r::test
