/*
 * Operates the window of settings backups through its own widgets, with the configurator's core on
 * a fake platform but the settings files in a real temporary folder. The fixture writes three
 * images to one file in turn, which leaves the last as the current file and the earlier two as
 * dated copies. The tests open the window from the main form's menu, choose and restore a copy,
 * and compare the bytes on disk with the images.
 */
#include "app/views/settings_backups_window.h"
#include "core/settings/settings_backup.h"
#include "core/settings/settings_file.h"
#include "core/shell/configurator_app.h"
#include "fake_platform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace tl7r::app {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so the comparison with an image fails
// instead of throwing.
std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Images with different seeds differ in every byte, so a mixed-up copy cannot pass for another.
// With seed 1, byte 20 is 20 * 13 + 1 = 261, kept as 5.
SettingsImage filled(std::uint8_t seed) {
    SettingsImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>((i * 13 + seed) & 0xFF);
    }
    return image;
}

// The window on the configurator's core on fakes; unit 5's file has been replaced twice, so
// two copies are kept.
class SettingsBackupsWindowTest : public ::testing::Test {
protected:
    SettingsBackupsWindowTest() {
        // Set before the app is built, so the path is already in the store whenever the core reads
        // it.
        fake.store.values["SettingsPath"] = dir.path().toStdString();
        app = std::make_unique<ConfiguratorApp>(fake.platform,
                                                StartupEnvironment{dir.path().toStdString()});
        window = std::make_unique<SettingsBackupsWindow>(*app->frmSettingsBackups, &parent);
        app->MainForm->unitAddress().set("5");
        file = SettingsFileName(fs::path(dir.path().toStdString()), 5);
        EXPECT_TRUE(WriteWholeSettingsFile(file, first).ok());
        // The time given belongs to the replacement, not to the content: the copy dated 10.12.2026
        // holds the first image, and the one dated 11.12.2026 the second.
        EXPECT_TRUE(WriteWholeSettingsFile(file, second, {2026, 12, 10, 9, 0, 0, 0}).ok());
        EXPECT_TRUE(WriteWholeSettingsFile(file, third, {2026, 12, 11, 9, 0, 0, 0}).ok());
    }
    ~SettingsBackupsWindowTest() override {
        // The window was built on a form that belongs to the app, so it goes first.
        window.reset();
        app.reset();
    }
    template <typename T> T* child(const char* name) {
        return window->findChild<T*>(QString::fromUtf8(name));
    }

    QTemporaryDir dir;
    test::FakePlatform fake;
    std::unique_ptr<ConfiguratorApp> app;
    QWidget parent;
    std::unique_ptr<SettingsBackupsWindow> window;
    fs::path file;
    SettingsImage first = filled(1);
    SettingsImage second = filled(2);
    SettingsImage third = filled(3);
};

TEST_F(SettingsBackupsWindowTest, RestoresTheChosenCopyByteForByte) {
    app->MainForm->menu().click("MMSettingsBackups");
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Резервные копии настроек"));
    auto* list = child<QTableWidget>("lstBackups");
    // The current file takes row 0, and the two copies follow, newest first.
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("Текущий файл настроек"));
    EXPECT_TRUE(list->item(0, 0)->font().bold());
    EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("11.12.2026 09:00:00"));
    EXPECT_EQ(list->item(2, 0)->text(), QStringLiteral("10.12.2026 09:00:00"));
    EXPECT_EQ(list->item(2, 1)->text(), QStringLiteral("28160 байт"));

    auto* restore = child<QPushButton>("btnRestore");
    EXPECT_FALSE(restore->isEnabled()) << "nothing chosen";
    list->selectRow(0);
    EXPECT_FALSE(restore->isEnabled()) << "the file itself is no copy to put back";
    list->selectRow(2); // the first file, kept when the second replaced it
    ASSERT_TRUE(restore->isEnabled());

    // The answer is laid ready before the click, because the question is asked and answered within
    // it.
    fake.prompts.answers = {true};
    restore->click();
    EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(first.begin(), first.end()));
    ASSERT_FALSE(fake.prompts.shown.empty());
    EXPECT_NE(fake.prompts.shown[0].text.find("от 10.12.2026 09:00:00?"), std::string::npos);
    // The list now holds the file replaced by the restore, and the choice stays put.
    ASSERT_EQ(list->rowCount(), 4);
    const std::vector<SettingsBackupCopy> kept = ListSettingsBackups(file);
    // Restoring does not lose the file it replaces: the third image, current until then, is now
    // the newest copy.
    EXPECT_EQ(fileBytes(kept.front().path), std::vector<std::uint8_t>(third.begin(), third.end()));
    EXPECT_EQ(list->item(1, 3)->text().toStdString(), kept.front().path.filename().string());
    // The choice follows the copy, not the row number: the new copy came in at row 1 and pushed
    // the chosen one from row 2 to row 3.
    EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 3);
}

TEST_F(SettingsBackupsWindowTest, ButtonsNameWhatTheySendAndEscCloses) {
    app->MainForm->menu().click("MMSettingsBackups");
    EXPECT_TRUE(child<QPushButton>("btnCheck")->toolTip().startsWith(QStringLiteral("CMD88: ")));
    EXPECT_TRUE(
        child<QPushButton>("btnWriteToUnit")->toolTip().startsWith(QStringLiteral("CMD86: ")));
    EXPECT_TRUE(child<QPushButton>("btnCompare")->toolTip().contains(QStringLiteral("CMD88")));
    for (auto* button : window->findChildren<QPushButton*>()) {
        // The ampersand marks the letter that works with Alt, so every button can be reached from
        // the keyboard.
        EXPECT_TRUE(button->text().contains(QLatin1Char('&')))
            << button->objectName().toStdString();
    }
    EXPECT_EQ(window->focusWidget(), child<QTableWidget>("lstBackups"));

    // Sent straight to the window, so the test does not depend on which window the desktop has
    // made active. Closing must also reach the form in the core, not just hide the widget.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(app->frmSettingsBackups->visible());
}

} // namespace
} // namespace tl7r::app
