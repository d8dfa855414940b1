/*
 * Feeds a settings file and a fake unit's answers into the image comparison and checks how the
 * differences appear in the window's tree. The fixture opens a fake port. Its compare() writes the
 * file image, starts the search and plays the unit's side of the exchange page by page until the
 * form stops asking. The test then reads the widgets and moves a region's check mark both ways
 * between tree and model.
 */
#include "app/views/image_diff_window.h"
#include "core/blocks/config_fields.h"
#include "core/settings/block_kinds.h"
#include "core/settings/settings_file.h"
#include "core/shell/configurator_app.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace tl7r::app {
namespace {

// The image comes by value, so the caller's copy stays as it was. The span points into the local
// copy, and Encode writes the new text back through it before the image is returned.
SettingsImage withKd(SettingsImage image, const char* kd) {
    const BlockDescriptor& block = DescriptorOf(BlockKind::Sensor);
    // Skipping two whole blocks picks the third sensor block, which the tree captions as channel
    // 3.
    const auto bytes =
        std::span<std::uint8_t>(image).subspan(block.offset + block.size * 2, block.size);
    auto fields = config_fields::Decode(BlockKind::Sensor, bytes);
    for (auto& field : fields) {
        if (field.key == "kd") {
            field.text = kd;
        }
    }
    EXPECT_FALSE(config_fields::Encode(BlockKind::Sensor, fields, bytes));
    return image;
}

// The window on the configurator's core on fakes, after the unit's image was read.
class ImageDiffWindowTest : public ::testing::Test {
protected:
    ImageDiffWindowTest() {
        // The path has to be in the store before the application is built on it.
        fake.store.values["SettingsPath"] = dir.path().toStdString();
        app = std::make_unique<ConfiguratorApp>(fake.platform,
                                                StartupEnvironment{dir.path().toStdString()});
        window = std::make_unique<ImageDiffWindow>(*app->imageDiffForm, &parent);
        EXPECT_TRUE(app->MainForm->OpenPort("/dev/ttyUSB0", "19200"));
    }
    ~ImageDiffWindowTest() override {
        // The window refers to the form owned by app and is also a child of parent, so it goes
        // first.
        window.reset();
        app.reset();
    }
    // The form compares pc's file with unit's image, each page answered as asked.
    void compare(const SettingsImage& pc, const SettingsImage& unit) {
        ASSERT_TRUE(WriteWholeSettingsFile(
                        SettingsFileName(std::filesystem::path(dir.path().toStdString()), 1), pc)
                        .ok());
        app->imageDiffForm->Find(1);
        // The page digits stand at positions 5 and 6, so a request needs more than 7 characters.
        // In ":01570A…" they are "0A", page 10, and the answer carries the kPageSize bytes from 10
        // * kPageSize on. An empty write ends the loop.
        for (std::string asked = fake.port.takeWritten(); asked.size() > 7;
             asked = fake.port.takeWritten()) {
            const auto page = static_cast<std::size_t>(std::stoi(asked.substr(5, 2), nullptr, 16));
            fake.port.feed(
                test::frameWithLrc("0157" + asked.substr(5, 2) +
                                   test::hexOf(std::span<const std::uint8_t>(unit).subspan(
                                       page * layout::kPageSize, layout::kPageSize))));
            // Running the pending timers lets the form go on to its next request before the loop
            // looks for one.
            fake.timers.runPending();
        }
    }

    QTemporaryDir dir;
    test::FakePlatform fake;
    std::unique_ptr<ConfiguratorApp> app;
    QWidget parent;
    std::unique_ptr<ImageDiffWindow> window;
};

TEST_F(ImageDiffWindowTest, ShowsAChangedConstantUnderItsRegionAndChecksTheRegion) {
    const SettingsImage base = DefaultSettingsImage();
    // The two images differ in one field, so one region with one child is expected, the file's
    // value left of the arrow and the unit's right.
    compare(withKd(base, "0.818"), withKd(base, "0.805"));
    ASSERT_TRUE(window->isVisible());
    // Which file the list is against, in the caption and in full above the list.
    const QString file = QString::fromStdString(
        SettingsFileName(std::filesystem::path(dir.path().toStdString()), 1).string());
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Отличия настроек КРТ от файла KRT1_SETTINGS.BIN"));
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("lblSummary"))
                    ->text()
                    .startsWith(QStringLiteral("Файл: ") + file + QLatin1Char('\n')));
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("lstRegions"));
    ASSERT_TRUE(tree);
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("lblSides"))->isVisibleTo(window.get()));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* region = tree->topLevelItem(0);
    EXPECT_TRUE(region->text(0).startsWith(QStringLiteral("Константы канала 3: ")));
    ASSERT_EQ(region->childCount(), 1);
    EXPECT_EQ(region->child(0)->text(0), QStringLiteral("Константы канала 3 / Kd: 0.818 → 0.805"));
    EXPECT_TRUE(region->isExpanded());
    // The choice is made for a whole region; a single field has no check box.
    EXPECT_FALSE(region->child(0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(region->checkState(0), Qt::Checked);

    // As the user clicks it, and back from the model.
    region->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(app->imageDiffForm->rows()[0].checked);
    app->imageDiffForm->setChecked(0, true);
    EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);
}

} // namespace
} // namespace tl7r::app
