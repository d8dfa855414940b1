/*
 * Clicks the report items of the main form's menu and checks the finished document, the output it
 * was made for and the status bar texts. The fixture connects to the form's signals in its
 * constructor, so a test only has to write a settings file, click, and play the unit's part
 * through unitSays or the fake timers. What the handlers caught is left in made, madeFor and
 * statuses for the checks. The file must be written before the click, since without one the run
 * ends in a message box.
 */
#include "core/blocks/block_catalogue.h"
#include "core/settings/settings_file.h"
#include "settings_windows_fixture.h"

#include <optional>
#include <span>

namespace tl7r {
namespace {

using Output = TSettingsReportForm::Output;

// Takes only the low byte, so a wider value must be split by the caller: 0x5A gives "5A", and
// 0x15A gives "5A" too.
std::string hexByte(unsigned value) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

class SettingsReportMenu : public test::SettingsWindowsFixture {
protected:
    SettingsReportMenu() : SettingsWindowsFixture("tl7r_report_form_") {
        app->MainForm->settingsReport().reportReady.connect(
            [this](const ReportDocument& document, Output output) {
                made = document;
                madeFor = output;
            });
        app->MainForm->statusBar().panelChanged.connect([this](std::size_t index) {
            if (index == panel::kMessage) {
                statuses.push_back(app->MainForm->statusBar().text(index));
            }
        });
        // The result is dropped on purpose: the call uses up what was sent during start-up, so a
        // test compares only its own requests.
        sent();
    }

    // The unit's signature answer for a block of the default image, off by `shift`.
    void answerSignature(BlockId id, unsigned shift) {
        // The signature is computed from the default image, so it matches only when the test wrote
        // that same image to the file. The line number goes first if the block has one, then the
        // signature, high byte first.
        const BlockPlace place = PlaceOf(id);
        const SettingsImage image = DefaultSettingsImage();
        const unsigned signature =
            (SignatureOf(id,
                         std::span<const std::uint8_t>(image).subspan(place.offset, place.size)) +
             shift) &
            0xFFFFU;
        std::string data;
        if (const auto number = LineNumberOf(id)) {
            data += hexByte(*number);
        }
        data += hexByte(signature >> 8) + hexByte(signature & 0xFFU);
        unitSays("01" + hexByte(EntryOf(id.kind).signatureCommand) + data);
    }

    // Needs made to be set, as it is read without a check. Sections without a signature are
    // skipped, which keeps the result the same length and order as SignedBlocks.
    std::vector<BlockMatch> matches() const {
        std::vector<BlockMatch> result;
        for (const ReportSection& section : made->sections) {
            if (section.signature) {
                result.push_back(section.signature->match);
            }
        }
        return result;
    }

    std::optional<ReportDocument> made;
    std::optional<Output> madeFor;
    std::vector<std::string> statuses;
};

TEST_F(SettingsReportMenu, AsksTheUnitAndMarksTheBlockThatDiffers) {
    writeFile(test::defaultImage());
    app->MainForm->menu().click("MMSettingsReport");
    EXPECT_EQ(sent(), test::frameWithLrc("0151"));
    unitSays("0151050C1A02"
             "414243"); // 05.12.26, version 2, "ABC" and cut short
    const std::vector<BlockId> blocks = SignedBlocks();
    const BlockId differing = BlockId::Sensor(3);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        // Checked before each answer: the report may come only after the last signature, not after
        // the block that differs.
        ASSERT_FALSE(made) << "made before block " << k;
        answerSignature(blocks[k], blocks[k] == differing ? 1 : 0);
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(madeFor, Output::Pdf);
    EXPECT_EQ(made->header.unitAddress, "1");
    EXPECT_EQ(made->header.line, "/dev/ttyUSB0, 19200 бит/с");
    EXPECT_NE(made->header.unitInfo.find("05.12.26"), std::string::npos) << made->header.unitInfo;
    EXPECT_FALSE(made->header.dateTime.empty());

    std::vector<BlockMatch> expected(blocks.size(), BlockMatch::Matched);
    expected[1 + 2] = BlockMatch::Differs; // common, then sensors 1..8
    EXPECT_EQ(matches(), expected);
    // The progress text is replaced before the test ends, so it is looked for in the recorded
    // statuses and not in the panel.
    const std::string twelve = "Сигнатуры блоков: 12 из " + std::to_string(blocks.size());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), twelve), statuses.end());
    EXPECT_EQ(app->MainForm->statusBar().text(panel::kMessage), "");
}

TEST_F(SettingsReportMenu, ASilentUnitOrAClosedPortStillGivesTheReportNotCompared) {
    writeFile(test::defaultImage());
    app->MainForm->menu().click("MMPrintReport");
    // No answer is given at all, so the report can come only from waits running out.
    fake.timers.advance(60'000);
    ASSERT_TRUE(made);
    EXPECT_EQ(madeFor, Output::Printer);
    EXPECT_EQ(made->header.unitInfo, TSettingsReportForm::kUnitSilent);
    EXPECT_EQ(matches(), std::vector<BlockMatch>(SignedBlocks().size(), BlockMatch::NotCompared));
    EXPECT_EQ(app->MainForm->statusBar().text(panel::kMessage),
              TSettingsReportForm::kNotComparedSilent);
    EXPECT_TRUE(texts().empty()) << lastText();

    // Cleared so that the later check proves a second report and does not pass on the first one.
    made.reset();
    app->MainForm->ClosePort();
    app->MainForm->menu().click("MMSettingsReport");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->header.line, TSettingsReportForm::kLineClosed);
    EXPECT_EQ(matches(), std::vector<BlockMatch>(SignedBlocks().size(), BlockMatch::NotCompared));
    EXPECT_EQ(app->MainForm->statusBar().text(panel::kMessage),
              TSettingsReportForm::kNotComparedClosed);
}

TEST_F(SettingsReportMenu, NoSettingsFileShowsTheMissingFileBoxAndNothingElse) {
    app->MainForm->menu().click("MMSettingsReport");
    EXPECT_EQ(texts(), std::vector<std::string>{TSettingsReportForm::MissingFileText(file)});
    EXPECT_FALSE(made);
    // Without a file the unit is not even asked, and the failed attempt must not create the file
    // either.
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace tl7r
