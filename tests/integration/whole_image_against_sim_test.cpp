#include "core/settings/settings_file.h"
#include "core/shell/main_form.h"
#include "real_port_platform.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tl7r {
namespace {

// The unit's whole configuration copied through the real Qt serial code into the settings
// file, and the signatures compared afterwards.
class WholeImageAgainstSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        fake.store.values["SettingsPath"] = settingsDir.path().toStdString();
        fake.prompts.defaultAnswer = true; // "Прочитать все настройки КРТ?" and the like
        ASSERT_FALSE(sim.portPath().isEmpty()) << "simulator did not start";
        form = std::make_unique<TMainForm>(platform, StartupEnvironment{"/tmp/tl7r-it"});
        ASSERT_TRUE(form->OpenPort(sim.portPath().toStdString(), "115200"));
        form->StartReceiving();
    }

    bool shown(const std::string& text) {
        const auto texts = fake.prompts.texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    bool runUntilShown(const char* menuItem, const std::string& text) {
        fake.prompts.shown.clear();
        form->menu().click(menuItem);
        return test::waitFor([&] { return shown(text); }, 10000);
    }

    QTemporaryDir settingsDir;
    test::SimProcess sim{{}};
    test::RealPortPlatform real;
    test::FakePlatform& fake = real.fake;
    Platform& platform = real.platform;
    std::unique_ptr<TMainForm> form;
};

TEST_F(WholeImageAgainstSimTest, ReadThenCompareMatchesAndOneChangedByteDoesNot) {
    ASSERT_TRUE(runUntilShown("mmReadAllSettings", "Настройки считаны и сохранены в файл."))
        << ::testing::PrintToString(fake.prompts.texts());
    const auto file = SettingsFileName(settingsDir.path().toStdString(), 1);
    ASSERT_EQ(std::filesystem::file_size(file), 28160u);

    ASSERT_TRUE(runUntilShown("mmSignaturesAllSettings", "Сигнатура совпадает"))
        << ::testing::PrintToString(fake.prompts.texts());

    {
        std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
        bytes.seekp(1000);
        bytes.put('\x5A');
    }
    ASSERT_TRUE(runUntilShown("mmSignaturesAllSettings", "Сигнатура не совпадает"))
        << ::testing::PrintToString(fake.prompts.texts());
}

TEST_F(WholeImageAgainstSimTest, WrittenImageBecomesTheUnitsImage) {
    const auto file = SettingsFileName(settingsDir.path().toStdString(), 1);
    ASSERT_TRUE(runUntilShown("mmReadAllSettings", "Настройки считаны и сохранены в файл."));
    {
        std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
        bytes.seekp(28159);
        bytes.put('\x11');
    }
    ASSERT_TRUE(runUntilShown("mmWriteAllSettings", "Все настройки записаны в КРТ."))
        << ::testing::PrintToString(fake.prompts.texts());
    ASSERT_TRUE(runUntilShown("mmSignaturesAllSettings", "Сигнатура совпадает"))
        << ::testing::PrintToString(fake.prompts.texts());
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
