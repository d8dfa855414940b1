/*
 * Drives the configurator's block windows (common settings, channel constants, minimum
 * auto-setting and clock) against a fake unit and checks three things at once: the frames sent,
 * the bytes of the settings file and the boxes shown. A test opens a window from the main menu,
 * scripts the user's replies in fake.prompts.answers, clicks, reads the outgoing traffic with
 * sent() and plays the unit's reply with unitSays(). Reading sent() also empties it, so a bare
 * call discards traffic the test does not care about, and forgetPrompts() does the same for boxes.
 * Time moves only through fake.timers, so an unanswered request stays on the line until a test
 * advances the clock. Expected files are whole default images with one region replaced at a fixed
 * offset.
 */
#include "core/blocks/channel_constants.h"
#include "core/blocks/common_block.h"
#include "core/blocks/number_text.h"
#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"
#include "core/shell/configurator_app.h"
#include "frame_text.h"
#include "settings_windows_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tl7r {
namespace {

namespace fs = std::filesystem;
namespace cc = channel_constants;
using Bytes = std::vector<std::uint8_t>;
using test::fileBytes;
using test::frameWithLrc;
using test::hexOf;
using test::imageWith;

// A channel block is 27 bytes: field 0 takes one byte and the thirteen after it two bytes each,
// high byte first. Field n from 1 up therefore starts at byte 2n-1; field 5 (02BC, 700 tenths,
// shown as 70,0) lies at bytes 9 and 10, field 6 at 11 and 12. Tests that patch single bytes of
// this block rely on that layout.
const char* const kDefaultChannelHex = "001B580DAC086B064002BC0064251B02450032003C00050014001E";
const char* const kMatches = "Сигнатура совпадает";
const char* const kDiffers = "Сигнатура не совпадает";
// Stands in the unit's clock label before the first answer, and again after a record that cannot
// be shown.
const char* const kUnknownClock = "________        __:__:__";

// The shared fixture supplies the application, the fake platform and the temporary settings file;
// this class adds short names for the windows and two ways to reach a known starting state.
class BlockWindowsTest : public test::SettingsWindowsFixture {
protected:
    BlockWindowsTest() : SettingsWindowsFixture("tl7r_block_windows_") {}

    // The accessors go through app on each call instead of keeping references, so they stay valid
    // in a test that destroys the application and builds another.
    TMainForm& main() { return *app->MainForm; }
    TConstBOForm& common() { return *app->ConstBOForm; }
    TSensorConstForm& sensor() { return *app->SensorConstForm; }
    TSetDateTimeForm& clock() { return *app->SetDateTimeForm; }
    TfrmMinimunAutoSet& minimum() { return *app->frmMinimunAutoSet; }

    // Opens "Константы БО" with a file already there and lets the unit-information request
    // go unanswered.
    void openCommon() {
        // The file has to exist before the click, otherwise opening would create it and add a box
        // about the missing file. An empty region at offset 0 leaves the default image as it is.
        writeFile(imageWith(0, {}));
        main().menu().click("MMConnstBO");
        EXPECT_EQ(sent(), frameWithLrc("0151"));
        // The information request must be off the line before a test sends its own, or the new one
        // would wait behind it. Running out its wait may raise boxes, which are dropped so that
        // texts() starts empty.
        fake.timers.advance(2000);
        forgetPrompts();
    }
    // Opening this window sends nothing, so unlike openCommon() there is no request to wait out.
    void openSensor() {
        writeFile(imageWith(0, {}));
        main().menu().click("MMConstSens");
        forgetPrompts();
    }
};

TEST_F(BlockWindowsTest, OpeningTheCommonSettingsAsksForUnitInformationAndShowsTheFile) {
    // No file is written first here, because the test is about the very first opening: the window
    // creates the default image and tells the user with exactly one box.
    main().menu().click("MMConnstBO");
    EXPECT_EQ(sent(), frameWithLrc("0151"));
    EXPECT_TRUE(common().visible());
    EXPECT_EQ(fileBytes(file), imageWith(0, {})) << "the first read makes the default file";
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_NE(texts()[0].find("отсутствует"), std::string::npos);

    // The unit's information reaches its own window; this one stays as the file says.
    unitSays("0151"
             "0E0318"
             "07"
             "544C372D52424F2D53494D2D3030302D563037"
             "00");
    EXPECT_EQ(app->frmKRTInfo->lblIDPOKRT, "TL7-RBO-SIM-000-V07");
    EXPECT_EQ(common().flags(), 0);

    // The second opening finds a file, so the flags come from its block at 11392 and no box
    // appears. 0x0A differs from the 0 shown before, which proves the file was read again.
    writeFile(imageWith(11392, common_block::Region(0x0A)));
    forgetPrompts();
    main().menu().click("MMConnstBO");
    EXPECT_EQ(common().flags(), 0x0A);
    EXPECT_TRUE(texts().empty());
}

TEST_F(BlockWindowsTest, WritingTheCommonSettingsSavesSendsAndConfirms) {
    openCommon();
    // Checking every option sets bits 0 to 4, which is the 0x1F expected in the file and in the
    // frame below.
    for (std::size_t i = 0; i < TConstBOForm::kOptionCount; ++i) {
        common().setChecked(i, true);
    }
    fake.prompts.answers = {false};
    common().btnWriteCommonSettingsClick();
    EXPECT_EQ(texts(), std::vector<std::string>{"Записать настройки в БО?"});
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(fileBytes(file), imageWith(0, {})) << "declined: file untouched";

    fake.prompts.answers = {true};
    common().btnWriteCommonSettingsClick();
    EXPECT_EQ(fileBytes(file), imageWith(11392, common_block::Region(0x1F)));
    // The frame is spelled out once in full, so that the checksum is tested against a literal and
    // not against the helper: 01 + 41 + 1F = 61 hex, and 100 - 61 = 9F. The data is 20 bytes, the
    // flags followed by 19 zeros.
    EXPECT_EQ(sent(), ":01411F000000000000000000000000000000000000009F\r\n");
    unitSays("0141");
    EXPECT_EQ(sent(), frameWithLrc("0143")) << "the write ends with the block's signature";
    // 6D96 is the signature of a block with flags 0x1F, so the closing box reports a match. The
    // final text depends on this second exchange, not on the bare acknowledgement of the write.
    unitSays("01436D96");
    EXPECT_EQ(lastText(), "Общие настройки записаны в БО, сигнатура совпадает");
}

TEST_F(BlockWindowsTest, ACommonWriteIntoAMissingFileStartsFromTheDefaultImage) {
    openCommon();
    // The file disappears after the window has read it, so the write has no image to patch and
    // must take the default one. Box 0 is the question, box 1 the notice about the missing file.
    fs::remove(file);
    common().setFlags(0x01);
    fake.prompts.answers = {true};
    common().btnWriteCommonSettingsClick();
    EXPECT_EQ(fileBytes(file), imageWith(11392, common_block::Region(0x01)));
    EXPECT_NE(texts()[1].find("отсутствует"), std::string::npos);
    EXPECT_EQ(sent(), frameWithLrc("014101" + std::string(38, '0')));
}

TEST_F(BlockWindowsTest, ACommonWriteThatCannotBeSavedSendsNothing) {
    openCommon();
    fs::remove_all(folder);
    fs::create_directories(root);
    // A plain file now occupies the folder's path, so no settings file can be created beneath it.
    // Saving comes before sending: if the order were reversed, the unit would hold settings that
    // the file lacks.
    std::ofstream(folder) << "a file where the folder should be";
    fake.prompts.answers = {true};
    common().btnWriteCommonSettingsClick();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(lastText(), "Неудается сохранить общие настройки КРТ (1) в файл");
}

// The dialogs take their block from one whole image only, and write into nothing else: a
// short file would show zeros for a block past its end and send them on a write.
TEST_F(BlockWindowsTest, ASettingsFileThatIsNotOneWholeImageIsNeitherShownNorWritten) {
    openCommon();
    // 0x05 is neither the default nor anything the damaged files supply, so finding it later shows
    // that the dialog was left alone.
    common().setFlags(0x05);
    // One size falls short of the 28160 bytes and one exceeds it by three, since a check for too
    // little data alone would accept the second. The resize cuts the default image or pads it with
    // 0x01.
    for (const std::size_t size : {std::size_t{1000}, std::size_t{28163}}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> bytes = test::defaultImage();
        bytes.resize(size, 0x01);
        writeFile(bytes);
        const std::string refused = "Файл с настройками " + file.string() + " имеет размер " +
                                    std::to_string(size) +
                                    " байт, а должен иметь 28160 байт. Файл не использован.";
        forgetPrompts();
        main().menu().click("MMConnstBO");
        // Opening still asks for the unit's information even when the file is refused. That frame
        // is taken out here so that the check after the write sees only what the write sent.
        sent();
        EXPECT_EQ(common().flags(), 0x05) << "the dialog keeps what it showed";
        EXPECT_EQ(texts(), std::vector<std::string>{refused});

        forgetPrompts();
        fake.prompts.answers = {true};
        common().btnWriteCommonSettingsClick();
        EXPECT_EQ(sent(), "");
        // Box 0 is the write question and box 1 the refusal. The size is asserted first because
        // indexing a shorter vector would be undefined.
        ASSERT_GE(texts().size(), 2u);
        EXPECT_EQ(texts()[1], refused);
        EXPECT_EQ(fileBytes(file), bytes);
    }
}

// A settings file kept elsewhere behind a link: the write goes to the target, and says so.
TEST_F(BlockWindowsTest, ACommonWriteThroughALinkChangesItsTargetAndNamesIt) {
    openCommon();
    fs::create_directories(root / "kept");
    // The message is compared as text, so the target needs its resolved path: a temporary
    // directory may itself lie behind a link. canonical() requires an existing path, hence the
    // folder is created first and the file name added afterwards.
    const fs::path target = fs::canonical(root / "kept") / "unit.bin";
    fs::rename(file, target);
    // The overload with an error code does not throw, so a system that forbids symbolic links
    // skips the test instead of failing it.
    std::error_code linked;
    fs::create_symlink(target, file, linked);
    if (linked) {
        GTEST_SKIP() << "no symbolic link can be made here: " << linked.message();
    }
    common().setFlags(0x01);
    fake.prompts.answers = {true};
    common().btnWriteCommonSettingsClick();
    EXPECT_EQ(fileBytes(target), imageWith(11392, common_block::Region(0x01)));
    // Replacing the link with a regular file would leave the right bytes at both paths, so the
    // link itself is checked too.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(texts()[1], "Настройки записаны в файл " + target.string() +
                              ", на который указывает ссылка " + file.string() + ".");
    EXPECT_EQ(sent(), frameWithLrc("014101" + std::string(38, '0')));
}

TEST_F(BlockWindowsTest, ReadingTheCommonSettingsYesSavesWhatCameNoShowsTheFileAgain) {
    openCommon();
    // The file holds 0x10 and the unit will answer 0x05 in its low bits, so the flags shown after
    // each reply tell which source they came from.
    writeFile(imageWith(11392, common_block::Region(0x10)));
    struct Case {
        bool save;
        std::uint8_t flagsAfter;
        Bytes fileAfter;
    };
    // The order matters: declining leaves the file at 0x10 for the second case, whereas saving
    // first would put 0x05 there and spoil the expectation for declining.
    const Case cases[] = {
        {false, 0x10, imageWith(11392, common_block::Region(0x10))},
        // Bits 5 to 7 of the unit's byte are shown as nothing and saved cleared.
        {true, 0x05, imageWith(11392, common_block::Region(0x05))},
    };
    for (const Case& c : cases) {
        forgetPrompts();
        // Two replies are used in turn: the first permits the read, the second answers the
        // question about saving.
        fake.prompts.answers = {true, c.save};
        common().btnReadCommonSettingsClick();
        EXPECT_EQ(sent(), frameWithLrc("0142"));
        // E5 is 1110 0101 in binary; its low five bits give 0x05. The FF in the next byte does not
        // reach the file either, which is expected to equal a region built from 0x05 alone.
        unitSays("0142E5FF00000000000000000000000000000000000000");
        EXPECT_EQ(texts(), (std::vector<std::string>{"Прочитать основные константы из БО?",
                                                     "Общие настройки прочитаны из БО",
                                                     "Сохранить настройки в файле?"}));
        EXPECT_EQ(common().flags(), c.flagsAfter);
        EXPECT_EQ(fileBytes(file), c.fileAfter);
    }
    fake.prompts.answers = {false};
    common().btnReadCommonSettingsClick();
    EXPECT_EQ(sent(), "") << "declined read sends nothing";
}

TEST_F(BlockWindowsTest, CommonSignatureIsTheDialogsCrcMinusTheUnits) {
    openCommon();
    common().setFlags(0x1F);
    common().btnCheckSignaturesCommonSettingsClick();
    EXPECT_EQ(sent(), frameWithLrc("0143"));
    // Until the unit answers, nothing has been subtracted, so the value is the dialog's own CRC.
    // After the answer 6D96 the difference is 0, and that is what counts as a match.
    EXPECT_EQ(common().CommonBlockSignature(), 0x6D96);
    unitSays("01436D96");
    EXPECT_EQ(lastText(), kMatches);
    EXPECT_EQ(fake.prompts.shown.back().icon, PromptIcon::Information);
    EXPECT_EQ(common().CommonBlockSignature(), 0);

    common().setFlags(0x01);
    common().btnCheckSignaturesCommonSettingsClick();
    sent();
    // An answer of 0000 leaves the difference equal to the dialog's CRC, D13D for flags 0x01. Any
    // nonzero difference is shown with the error icon.
    unitSays("01430000");
    EXPECT_EQ(lastText(), kDiffers);
    EXPECT_EQ(fake.prompts.shown.back().icon, PromptIcon::Error);
    EXPECT_EQ(common().CommonBlockSignature(), 0xD13D);
}

TEST_F(BlockWindowsTest, RefusedCommonRequestsAreToldByTheEngine) {
    openCommon();
    fake.prompts.answers = {true};
    common().btnWriteCommonSettingsClick();
    sent();
    // A refusal repeats the command with its top bit set: 41 becomes C1. The box names the command
    // in decimal, and 41 hex is 65.
    unitSays("01C1");
    EXPECT_EQ(lastText(), "КРТ ответил ошибкой: Запись общих настроек (CMD65).");
}

TEST_F(BlockWindowsTest, TheChannelConstantsWindowShowsTheFileOfTheSelectedChannel) {
    Bytes channel3 = test::bytesFromHex(kDefaultChannelHex);
    // The first byte of the block is what valueText(0) shows. Giving it 3 in the third channel
    // alone makes the two channels distinguishable, as the first one shows 0.
    channel3[0] = 3;
    // Channel blocks start at 11520 and are 128 bytes apart, so selector index 2 lies at 11776.
    writeFile(imageWith(11520 + 2 * 128, cc::Region(channel3)));
    int shownChannel = -1;
    sensor().channelShown.connect([&](std::uint8_t, int c) { shownChannel = c; });
    main().menu().click("MMConstSens");
    EXPECT_TRUE(sensor().visible());
    EXPECT_EQ(shownChannel, 0);
    EXPECT_EQ(sensor().valueText(3), "215,5");
    EXPECT_EQ(sensor().grid(cc::Grid::Extended).text(0, 0),
              "Do, Паспортная плотность продукта при 20 град. С, кг/м3");
    // The value comes from bytes 15 and 16 of the default block: 0245 is 581 thousandths.
    EXPECT_EQ(sensor().grid(cc::Grid::Extended).text(1, 1), "0,581");
    EXPECT_EQ(sensor().valueText(0), "0");
    sensor().cbChannelSelectorChange(2);
    EXPECT_EQ(sensor().valueText(0), "3");
    EXPECT_EQ(shownChannel, 2);
    EXPECT_EQ(sent(), "") << "opening and switching read only the file";
}

TEST_F(BlockWindowsTest, WritingChannelConstantsSendsTheChannelAndTellsOfValuesBeyondTheirField) {
    openSensor();
    sensor().cbChannelSelectorChange(1);
    sensor().setValueText(6, "1,001");
    // setValueText() puts text into the cell without the check that enterValueText() makes, so a
    // negative value can reach the write. There it wraps to 16 bits, 65536 - 5 = 65531 or FFFB,
    // and the question must say so before the user agrees.
    sensor().setValueText(11, "-5");
    fake.prompts.answers = {true};
    sensor().btnWriteConstClick();
    ASSERT_FALSE(texts().empty());
    EXPECT_EQ(texts()[0],
              "Записать константы канала в БО?\n\nЗначения, которые не умещаются в поле, будут "
              "записаны иначе:\nУставка минимум, %: -5 будет записано как 65531");
    // Byte 0 stays 0 although index 1 is selected: the channel travels in the frame, as the 01
    // after the command, and is not copied into the block.
    Bytes expected = test::bytesFromHex(kDefaultChannelHex);
    expected[11] = 0x03; // K 1001
    expected[12] = 0xE9;
    expected[21] = 0xFF; // -5
    expected[22] = 0xFB;
    EXPECT_EQ(fileBytes(file), imageWith(11648, cc::Region(expected)));
    EXPECT_EQ(sent(), frameWithLrc("013501" + hexOf(expected)));
    unitSays("013501");
    EXPECT_EQ(sent(), frameWithLrc("013701"));
    // The signature covers the 27 block bytes as sent, without address, command or channel, and
    // the unit returns it high byte first.
    const std::uint16_t crc = CalcCrc16(expected);
    unitSays("013701" + hexOf(Bytes{static_cast<std::uint8_t>(crc >> 8),
                                    static_cast<std::uint8_t>(crc & 0xFF)}));
    EXPECT_EQ(lastText(), "Запись констант канала завершена, сигнатура совпадает");
}

// The user sees what a write will change: a typed value (and the Kd that follows Do) stays
// marked through a write the unit's signature does not confirm and is cleared by one it does,
// or by a read.
TEST_F(BlockWindowsTest, EditedChannelFieldsStayMarkedUntilWrittenOrRead) {
    openSensor();
    sensor().cbChannelSelectorChange(1);
    const std::string unchanged = sensor().valueText(6);
    EXPECT_TRUE(sensor().enterValueText(6, unchanged));
    EXPECT_FALSE(sensor().hasUnwrittenEdits()) << "the same text is no edit";
    EXPECT_TRUE(sensor().enterValueText(6, "1,001"));
    EXPECT_TRUE(sensor().enterValueText(cc::kDensityField, "700"));
    // Called as the grid would after an edit of the density cell. This step recalculates Kd, which
    // is why Kd is expected among the marked fields although nobody typed it.
    sensor().tblExtendedConstTableEditCellDone(1, 0);
    // A refused entry leaves the cell unmarked, so field 11 is absent from the expected set.
    EXPECT_FALSE(sensor().enterValueText(11, "7x"));
    for (std::size_t field = 0; field < cc::kFieldCount; ++field) {
        const bool typed = field == 6 || field == cc::kDensityField || field == cc::kKdField;
        EXPECT_EQ(sensor().edited(field), typed) << field;
    }

    const auto writeAndConfirm = [this](std::uint16_t signature) {
        forgetPrompts();
        fake.prompts.answers = {true};
        sensor().btnWriteConstClick();
        unitSays("013501");
        unitSays("013701" + hexOf(Bytes{static_cast<std::uint8_t>(signature >> 8),
                                        static_cast<std::uint8_t>(signature & 0xFF)}));
    };
    const std::uint16_t ours = sensor().CalcChannelConstantsSignature();
    // Adding one gives a signature that cannot match; the cast lets FFFF wrap to 0, which still
    // differs.
    writeAndConfirm(static_cast<std::uint16_t>(ours + 1));
    EXPECT_EQ(lastText(), "Запись констант канала завершена, сигнатура не совпадает");
    EXPECT_TRUE(sensor().edited(6)) << "a write not confirmed leaves the marks";
    writeAndConfirm(ours);
    EXPECT_EQ(lastText(), "Запись констант канала завершена, сигнатура совпадает");
    EXPECT_FALSE(sensor().hasUnwrittenEdits());

    // A value typed while the write is on the line is not in the unit: the marks stay.
    EXPECT_TRUE(sensor().enterValueText(6, "1,003"));
    // The signature is taken while the cell holds 1,003, since that is the block the unit
    // receives. The cell changes to 1,004 before the confirmation, so the match is reported for
    // the block sent and must not clear the mark of the newer text.
    const std::uint16_t sent = sensor().CalcChannelConstantsSignature();
    forgetPrompts();
    fake.prompts.answers = {true};
    sensor().btnWriteConstClick();
    unitSays("013501");
    EXPECT_TRUE(sensor().enterValueText(6, "1,004"));
    unitSays("013701" + hexOf(Bytes{static_cast<std::uint8_t>(sent >> 8),
                                    static_cast<std::uint8_t>(sent & 0xFF)}));
    EXPECT_EQ(lastText(), "Запись констант канала завершена, сигнатура совпадает");
    EXPECT_TRUE(sensor().edited(6)) << "1,004 is not what the unit confirmed";

    EXPECT_TRUE(sensor().enterValueText(6, "1,002"));
    fake.prompts.answers = {false};
    // Reading a channel asks nothing beforehand, so the single reply scripted above goes to the
    // question about saving.
    sensor().ReadChannelConstants(1);
    unitSays("013601" + std::string(kDefaultChannelHex));
    EXPECT_FALSE(sensor().hasUnwrittenEdits()) << "a read shows what the unit holds";
}

// Unwritten edits are not lost to a stray close: "Нет" keeps the window; without edits the
// window closes at once.
TEST_F(BlockWindowsTest, ClosingTheChannelWindowWithUnwrittenEditsAsksFirst) {
    openSensor();
    sensor().btnCloseClick();
    EXPECT_FALSE(sensor().visible());
    EXPECT_TRUE(fake.prompts.shown.empty());

    openSensor();
    EXPECT_TRUE(sensor().enterValueText(6, "1,001"));
    fake.prompts.answers = {false};
    sensor().btnCloseClick();
    EXPECT_TRUE(sensor().visible());
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_TRUE(fake.prompts.shown[0].question);
    EXPECT_EQ(fake.prompts.shown[0].text, "Изменения не записаны в КРТ. Закрыть окно?");
    // Two replies, because CloseQuery() asks on its own and the close button then asks once more;
    // agreeing in the first does not discard the edits.
    fake.prompts.answers = {true, true};
    EXPECT_TRUE(sensor().CloseQuery());
    sensor().btnCloseClick();
    EXPECT_FALSE(sensor().visible());
}

// Another channel shows the file's block in place of the edits, and the end of the program
// takes them with it: either is asked first, "Нет" keeps the channel and its edits, and the
// question at the end names the window that holds them.
TEST_F(BlockWindowsTest, UnwrittenEditsGoToNoOtherChannelAndNoEndOfTheProgramUnasked) {
    openSensor();
    EXPECT_TRUE(sensor().enterValueText(6, "1,001"));
    fake.prompts.answers = {false};
    sensor().cbChannelSelectorChange(2);
    // The refusal has to put the selector back as well as keep the text. If the index moved to 2
    // while the edits of channel 0 stayed, the next write would send them to the wrong channel.
    EXPECT_EQ(sensor().channelIndex(), 0);
    EXPECT_EQ(sensor().valueText(6), "1,001");
    EXPECT_TRUE(sensor().edited(6));
    EXPECT_EQ(texts(),
              std::vector<std::string>{"Изменения не записаны в КРТ. Перейти к другому каналу?"});

    forgetPrompts();
    fake.prompts.answers = {false};
    EXPECT_FALSE(main().FormCloseQuery());
    EXPECT_EQ(texts(), std::vector<std::string>{"Изменения не записаны в КРТ: «Константы "
                                                "датчиков». Закрыть программу?"});

    forgetPrompts();
    fake.prompts.answers = {true};
    sensor().cbChannelSelectorChange(2);
    EXPECT_EQ(sensor().channelIndex(), 2);
    EXPECT_FALSE(sensor().hasUnwrittenEdits());
    EXPECT_TRUE(main().FormCloseQuery());
    // The one box is the question about changing channel. Agreeing to it dropped the edits, so the
    // end of the program had nothing to ask and added no box.
    EXPECT_EQ(texts().size(), 1u) << "nothing left to ask about";

    // The calibration table's window asks the same.
    TTarTabForm& table = *app->TarTabForm;
    table.MMTarTabClick();
    table.cbTarTabChannelSelectorChange(1);
    // Boxes from opening the table and from the first channel change are dropped, so that the
    // comparison below sees the one question about the edit.
    forgetPrompts();
    ASSERT_TRUE(table.enterCellText(1, 1, "10"));
    fake.prompts.answers = {false};
    table.cbTarTabChannelSelectorChange(3);
    EXPECT_EQ(table.channelIndex(), 1);
    EXPECT_TRUE(table.hasUnwrittenEdits());
    EXPECT_EQ(texts(),
              std::vector<std::string>{"Изменения не записаны в КРТ. Перейти к другому каналу?"});
}

TEST_F(BlockWindowsTest, AChannelFieldThatIsNoNumberStopsTheWrite) {
    openSensor();
    // The last character is the letter o. The text is set past the entry check, so the write
    // itself has to catch it.
    sensor().setValueText(4, "16o");
    // A yes is ready, yet the only box is an error and no question: the conversion fails before
    // the user is asked, and neither file nor line is touched.
    fake.prompts.answers = {true};
    sensor().btnWriteConstClick();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(fileBytes(file), imageWith(0, {}));
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
    EXPECT_FALSE(fake.prompts.shown[0].question);
}

// "0,2" for K lost its comma under an English locale and went out as 2, ten times too much.
TEST_F(BlockWindowsTest, ACommaAndAPointGiveTheSameBytesUnderEitherLocale) {
    constexpr std::size_t kK = 6;
    for (const char locale : {',', '.'}) {
        SCOPED_TRACE(locale);
        // The separator is set before the application is built again, and the old one is destroyed
        // first so that two never share the fake platform.
        fake.locale.separator = locale;
        app.reset();
        app = std::make_unique<ConfiguratorApp>(fake.platform, StartupEnvironment{root.string()});
        openSensor();
        EXPECT_TRUE(sensor().tblNetSettingsKeyPress(','));
        EXPECT_TRUE(sensor().tblNetSettingsKeyPress('.'));
        // The surrounding spaces of the last entry are ignored, and the separator typed need not
        // be the one shown.
        for (const std::string typed : {"0,2", "0.2", " 0,2 "}) {
            ASSERT_TRUE(sensor().enterValueText(kK, typed)) << typed;
            // Shown with the field's every decimal and the user's separator.
            EXPECT_EQ(sensor().valueText(kK), std::string("0") + locale + "200");
            const cc::Block block = sensor().EncodeChannelConstants();
            // Field 6 occupies bytes 11 and 12. With three decimals 0,2 is 200 thousandths, 00C8;
            // losing the separator would give 2000, or 07D0.
            EXPECT_EQ(hexOf(Bytes(block.begin() + 11, block.begin() + 13)), "00C8") << typed;
        }
        EXPECT_TRUE(texts().empty());
    }
}

TEST_F(BlockWindowsTest, ATypedValueTheFieldDoesNotHoldIsRefusedWhereItIsTyped) {
    openSensor();
    // Each limit is what the field's bytes hold, divided by its scale: 65535 thousandths is 65,535
    // and 65535 tenths is 6553,5. Hence 65,536 is refused though it has the right number of
    // decimals, and 0,0005 though it is within range.
    const std::string thousandths =
        "Допустимо число от 0 до 65,535, не более 3 знаков после запятой.";
    const std::string tenths = "Допустимо число от 0 до 6553,5, не более 1 знака после запятой.";
    const std::string word = "Допустимо целое число от 0 до 65535.";
    struct Case {
        std::size_t field;
        const char* typed;
        std::string allowed;
    };
    const Case cases[] = {
        {6, "0,2x", thousandths},
        {6, "0,2,1", thousandths},
        {6, "0.2,1", thousandths},
        {6, "0,0005", thousandths},
        {6, "65,536", thousandths},
        {6, "", thousandths},
        {0, "300", "Допустимо целое число от 0 до 255."},
        {0, "1,5", "Допустимо целое число от 0 до 255."},
        {1, "-1", word},
        {11, "5,5", word},
        {13, "abc", word},
        {3, "215,57", tenths},
        {7, "-949,9", tenths},
    };
    for (const Case& c : cases) {
        // The typed text names the case in a failure; the empty entry shows as an empty trace.
        SCOPED_TRACE(c.typed);
        const std::string before = sensor().valueText(c.field);
        forgetPrompts();
        EXPECT_FALSE(sensor().enterValueText(c.field, c.typed));
        EXPECT_EQ(sensor().valueText(c.field), before) << "the cell keeps its text";
        ASSERT_EQ(fake.prompts.shown.size(), 1u);
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
        EXPECT_EQ(texts()[0], std::string("Поле \"") + cc::kFields[c.field].caption +
                                  "\": значение \"" + c.typed + "\" не принято. " + c.allowed);
    }
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(fileBytes(file), imageWith(0, {})) << "nothing saved";
}

TEST_F(BlockWindowsTest, TheUnitsRefusalOfChannelConstantsIsExplained) {
    struct Case {
        const char* refusal;
        std::vector<std::string> boxes;
    };
    // Three forms of refusal: with 20 the explanation is followed by a second box holding the last
    // byte, with 11 that byte is shown alone, and a refusal without data falls back to the general
    // text naming the command. B5 is 35 hex with the top bit set, and 35 hex is 53 in decimal.
    const Case cases[] = {
        {"01B52007",
         {"КРТ не поддерживает данный формат CMD53. Возможно КРТ использует прошивку не "
          "совместимую с данным конфигуратором.",
          "7"}},
        {"01B51102", {"2"}},
        {"01B5", {"КРТ ответил ошибкой: Запись констант канала (CMD53)."}},
    };
    openSensor();
    for (const Case& c : cases) {
        fake.prompts.answers = {true};
        sensor().btnWriteConstClick();
        sent();
        // The question about writing is dropped here, so that the comparison covers the boxes
        // raised by the refusal alone.
        forgetPrompts();
        unitSays(c.refusal);
        EXPECT_EQ(texts(), c.boxes) << c.refusal;
    }
}

TEST_F(BlockWindowsTest, ReadingChannelConstantsShowsThemAndYesOrNoDecidesTheFile) {
    openSensor();
    Bytes fromUnit = test::bytesFromHex(kDefaultChannelHex);
    // Byte 10 is the low half of field 5: 02C1 is 705 tenths against 700 in the file, so the cell
    // tells whose value is on screen.
    fromUnit[10] = 0xC1; // CD2 70.5
    const Bytes before = fileBytes(file);
    struct Case {
        bool save;
        const char* cd2After;
        Bytes fileAfter;
    };
    // Declining comes first because it must leave the file as it was. It also returns the cell to
    // the file's 70,0, so the values read do not linger as if they were in use.
    const Case cases[] = {
        {false, "70,0", before},
        {true, "70,5", imageWith(11520, cc::Region(fromUnit))},
    };
    for (const Case& c : cases) {
        forgetPrompts();
        fake.prompts.answers = {c.save};
        sensor().btnReadConstClick();
        // The checksum by hand: 01 + 36 + 00 = 37 hex, and 100 - 37 = C9.
        EXPECT_EQ(sent(), ":013600C9\r\n");
        unitSays("013600" + hexOf(fromUnit));
        EXPECT_EQ(texts(), (std::vector<std::string>{"Блок констант канала получен от БО",
                                                     "Сохранить константы в файле?"}));
        EXPECT_EQ(sensor().valueText(5), c.cd2After);
        EXPECT_EQ(fileBytes(file), c.fileAfter);
    }
}

// The user turns to another channel while a read is under way: the answer turns the
// selector back to its own channel before the grids show it, the channel's other tables
// follow, and the save and the next "Запись" go to that channel too. The same for the read
// that follows the minimum auto-setting.
TEST_F(BlockWindowsTest, AChannelBlockReadTurnsTheSelectorToItsChannel) {
    constexpr std::size_t kSensor3At = 11520 + 2 * 128;
    constexpr std::size_t kErrors3At = 27136 + 2 * 128;
    Bytes errors3(128, 0xFF);
    // This patch makes the error table of index 2 show two rows, while index 5 still shows one.
    // The row count therefore reveals which channel's table is on screen.
    const Bytes rows = test::bytesFromHex("02F60096190005");
    std::copy(rows.begin(), rows.end(), errors3.begin());
    Bytes fromUnit = test::bytesFromHex(kDefaultChannelHex);
    fromUnit[10] = 0xC1; // CD2 70.5
    struct Case {
        const char* how;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"Чтение", [this] { sensor().btnReadConstClick(); }},
        {"Настройка минимума",
         [this] {
             minimum().txtLabWlag = "12,5";
             minimum().btnSend98Click();
             EXPECT_EQ(sent(), frameWithLrc("0162"
                                            "0204E2"));
             // The selector moves between the request and its answer, so the read that follows
             // must take channel 2 from the request and not from the selector.
             sensor().cbChannelSelectorChange(5);
             unitSays("016202"
                      "02C1");
         }},
    };
    for (const Case& c : cases) {
        openSensor();
        Bytes image = imageWith(kErrors3At, errors3);
        // The image replaces the file that openSensor() wrote, and this must come before the
        // selector moves to index 2, since switching channels reads the file.
        writeFile(image);
        sensor().cbChannelSelectorChange(2);
        c.read();
        EXPECT_EQ(sent(), frameWithLrc("013602")) << c.how;
        // The wandering selector of the scenario. The single row checked next confirms that the
        // window really shows channel 5 before the answer arrives.
        sensor().cbChannelSelectorChange(5);
        EXPECT_EQ(sensor().instrumentalErrors().rowCount(), 1) << c.how;
        forgetPrompts();
        fake.prompts.answers = {true};
        unitSays("013602" + hexOf(fromUnit));
        EXPECT_EQ(texts(), (std::vector<std::string>{"Блок констант канала получен от БО",
                                                     "Сохранить константы в файле?"}))
            << c.how;
        EXPECT_EQ(sensor().channelIndex(), 2) << c.how;
        EXPECT_EQ(sensor().valueText(5), "70,5") << c.how;
        EXPECT_EQ(sensor().instrumentalErrors().rowCount(), 2) << c.how << ": channel 3's table";
        const Bytes saved = cc::Region(fromUnit);
        // The expected image is patched at channel 2's offset only and compared whole, so a save
        // into channel 5's block, or one that disturbs the error table, fails.
        std::copy(saved.begin(), saved.end(),
                  image.begin() + static_cast<std::ptrdiff_t>(kSensor3At));
        EXPECT_EQ(fileBytes(file), image) << c.how;

        fake.prompts.answers = {true};
        sensor().btnWriteConstClick();
        EXPECT_EQ(sent(), frameWithLrc("013502" + hexOf(fromUnit))) << c.how;
        // Left unanswered, so that nothing of this case is on the line in the next.
        fake.timers.advance(10000);
        sent();
    }
}

TEST_F(BlockWindowsTest, AChannelBlockOfTheWrongLengthIsRefusedAndChangesNothing) {
    openSensor();
    const cc::Texts before = sensor().texts();
    const std::string block = kDefaultChannelHex;
    // One block is a byte short and the other a byte long. Neither may be cut or padded to fit, as
    // the values would then be shown as if the unit had sent them.
    for (const std::string& answer :
         {"013600" + block.substr(0, block.size() - 2), "013600" + block + "00"}) {
        forgetPrompts();
        sensor().btnReadConstClick();
        sent();
        unitSays(answer);
        // The refusal is the only box: no question about saving follows a block that was not
        // accepted.
        EXPECT_EQ(texts(), std::vector<std::string>{
                               "Конфигуратор не поддерживает формат полученного от КРТ сообщения "
                               "CMD54. Возможно КРТ использует прошивку не совместимую с данным "
                               "конфигуратором."});
        EXPECT_EQ(sensor().texts(), before);
    }
}

TEST_F(BlockWindowsTest, ChannelSignatureAndTheKdThatFollowsTheDensity) {
    openSensor();
    sensor().cbChannelSelectorChange(7);
    sensor().btnCheckSignaturesClick();
    EXPECT_EQ(sent(), frameWithLrc("013707"));
    // B520 is the signature of the untouched default block. Channel 7 gives the same value as any
    // other channel holding these bytes, as the channel number is not part of the sum.
    unitSays("013707B520");
    EXPECT_EQ(lastText(), kMatches);
    EXPECT_EQ(sensor().ChannelConstantsSignature(), 0);

    struct Case {
        const char* density;
        const char* kd;
    };
    // With the field's three decimals, as every Kd is shown.
    for (const Case& c : {Case{"699,99", "0,910"}, Case{"700", "0,897"}, Case{"995", "0,515"},
                          Case{"1000", "0,000"}, Case{"2500", "0,000"}}) {
        sensor().setValueText(cc::kDensityField, c.density);
        // setValueText() alone does not recalculate; the end of the cell edit does.
        sensor().tblExtendedConstTableEditCellDone(1, 0);
        EXPECT_EQ(sensor().valueText(cc::kKdField), c.kd) << c.density;
    }
    forgetPrompts();
    // An empty density cannot be converted: one box appears and Kd becomes 0,000, so the value of
    // the previous density does not remain beside an empty cell.
    sensor().setValueText(cc::kDensityField, "");
    sensor().tblExtendedConstTableEditCellDone(1, 0);
    EXPECT_EQ(sensor().valueText(cc::kKdField), "0,000");
    EXPECT_EQ(fake.prompts.shown.size(), 1u) << "the conversion error";
    EXPECT_TRUE(sensor().tblNetSettingsKeyPress(','));
    EXPECT_FALSE(sensor().tblNetSettingsKeyPress('x'));
}

TEST_F(BlockWindowsTest, MinimumAutoSettingSendsTheHumidityAndReadsTheNewConstants) {
    openSensor();
    sensor().btnSetMinWlagClick();
    EXPECT_TRUE(minimum().visible());
    // Humidity goes out in hundredths of a percent: 12,5 is 1250, or 04E2, after the channel byte.
    minimum().txtLabWlag = "12,5";
    minimum().btnSend98Click();
    EXPECT_EQ(sent(), frameWithLrc("0162"
                                   "0004E2"));
    // The answer carries the new CD2 in tenths: 02C1 is 705, shown as 70,5.
    unitSays("016200"
             "02C1");
    EXPECT_EQ(lastText(), "Блок КРТ установил новый параметр CD2=70,5пФ");
    EXPECT_EQ(sent(), ":013600C9\r\n") << "the constants are read again";
    fake.prompts.answers = {false};
    Bytes fromUnit = test::bytesFromHex(kDefaultChannelHex);
    fromUnit[10] = 0xC1;
    unitSays("013600" + hexOf(fromUnit));
    EXPECT_EQ(lastText(), "Сохранить константы в файле?");
}

// Its answer comes after the wait: CMD98 is not sent again (the unit would work CD2 out
// anew), the user hears it may have been applied, and the constants are read to show the
// unit's CD2. The late answer, when it comes, is no request's any more.
TEST_F(BlockWindowsTest, AMinimumAutoSettingWithoutAnswerIsSentOnceAndTheConstantsReadAgain) {
    openSensor();
    sensor().cbChannelSelectorChange(1);
    sensor().btnSetMinWlagClick();
    minimum().txtLabWlag = "12,5";
    forgetPrompts();
    minimum().btnSend98Click();
    EXPECT_EQ(sent(), frameWithLrc("0162"
                                   "0104E2"));
    // The wait is taken from the engine's own formula for the longest possible answer, so the test
    // follows a change in the timing rules and does not depend on a copied number.
    fake.timers.advance(ExchangeEngine::TimeoutMs(19200, 3, ExchangeEngine::kLongestAnswerData));
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], "КРТ не отвечает: Настройка минимума (CMD98).\n" +
                              std::string(kMayHaveBeenApplied) + "\n" +
                              TfrmMinimunAutoSet::kConstantsReadAgain);
    EXPECT_EQ(sent(), frameWithLrc("013601")) << "no second CMD98, the read of channel 2";
    // By now the read of the constants is on the line. The answer belongs to another command, so
    // it must neither complete that read nor announce a new CD2.
    unitSays("016201"
             "02C1");
    EXPECT_EQ(texts().size(), 1u) << "the late answer is not taken for the read's";
    Bytes fromUnit = test::bytesFromHex(kDefaultChannelHex);
    fromUnit[10] = 0xC1;
    fake.prompts.answers = {false};
    unitSays("013601" + hexOf(fromUnit));
    EXPECT_EQ(lastText(), "Сохранить константы в файле?");
}

TEST_F(BlockWindowsTest, MinimumAutoSettingLimitsAndRefusals) {
    openSensor();
    sensor().cbChannelSelectorChange(2);
    struct Input {
        const char* typed;
        const char* box;
    };
    // Kept in a named string because the table below holds only a pointer from c_str(), which must
    // stay valid through the loop.
    const std::string finer = "Поле \"Влажность продукта, %\": значение \"0,005\" не принято. "
                              "Допустимо число от 0 до 100, не более 2 знаков после запятой.";
    for (const Input& input : {Input{"", "Задайте значение влажности"},
                               Input{"100,01", "Значение влажности не должно превышать 100%"},
                               Input{"-1", "Значение влажности не должно превышать 100%"},
                               Input{"0,005", finer.c_str()}}) {
        forgetPrompts();
        minimum().txtLabWlag = input.typed;
        minimum().btnSend98Click();
        EXPECT_EQ(sent(), "") << input.typed;
        EXPECT_EQ(texts(), std::vector<std::string>{input.box}) << input.typed;
    }
    // In binary floating point 0.29 * 100 comes out just under 29, so cutting off the fraction
    // would send 001C instead of 001D.
    minimum().txtLabWlag = "0,29";
    minimum().btnSend98Click();
    EXPECT_EQ(sent(), frameWithLrc("0162"
                                   "02001D"))
        << "29 hundredths as typed, not the 28 of the truncated product";
    // The refusal ends the request for 0,29; without an answer the next one would queue behind it
    // and sent() would be empty.
    unitSays("01E20201");
    forgetPrompts();
    minimum().txtLabWlag = "100";
    minimum().btnSend98Click();
    EXPECT_EQ(sent(), frameWithLrc("0162"
                                   "022710"));
    minimum().txtLabWlag = "";
    // With the field empty a separator cannot be the first character, whereas a digit can.
    EXPECT_FALSE(minimum().txtLabWlagKeyPress(','));
    EXPECT_TRUE(minimum().txtLabWlagKeyPress('5'));

    struct Refusal {
        const char* reason;
        std::vector<std::string> boxes;
    };
    // Reasons 01 and 02 have their own explanations, while 03 raises no box at all, which the
    // empty list checks.
    const Refusal refusals[] = {
        {"01",
         {"Нет данных для вычислений, блок КРТ должен хотя бы один раз опросить датчки на "
          "этом измерительном канале"}},
        {"02",
         {"Вычисленное значение CD2 получается отрицательным, проверте настройку максимума "
          "или уточните значение влажности"}},
        {"03", {}},
    };
    forgetPrompts();
    for (const Refusal& refusal : refusals) {
        unitSays(std::string("01E202") + refusal.reason); // answers the "100" still waiting
        EXPECT_EQ(texts(), refusal.boxes) << refusal.reason;
        EXPECT_EQ(sent(), "") << "no read follows a refusal";
        // Each pass leaves a new request waiting for the next pass to refuse. The zero written
        // with a point also shows that 0 is within the limits and that the point is accepted here.
        minimum().txtLabWlag = "0.00";
        minimum().btnSend98Click();
        EXPECT_EQ(sent(), frameWithLrc("0162"
                                       "020000"));
        forgetPrompts();
    }
}

TEST_F(BlockWindowsTest, TheClockIsPolledWhileTheWindowIsOpen) {
    // The PC clock label runs from the start, but the unit is asked for its time only while the
    // window is open.
    fake.timers.advance(1000);
    EXPECT_EQ(sent(), "") << "no polling before the window is opened";
    EXPECT_EQ(clock().lblPCTime, "15.12.2026 10:30:00");
    EXPECT_EQ(clock().TimeBO, kUnknownClock);

    main().menu().click("MMDateTime");
    EXPECT_TRUE(clock().visible());
    EXPECT_TRUE(clock().CheckTimeBO);
    fake.timers.advance(1000);
    EXPECT_EQ(sent(), frameWithLrc("014E"));
    // The record starts with seconds, minutes and hours: 05, 07 and 0E give 14:07:05. The last
    // byte counts years from 2000, so 18 hex is 2024.
    unitSays("014E"
             "05070E030318");
    EXPECT_EQ(clock().TimeBO, "03.03.2024  14:07:05");

    // A silent unit costs the poll nothing but its turn, and says nothing.
    fake.timers.advance(3000);
    EXPECT_FALSE(sent().empty());
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(clock().TimeBO, "03.03.2024  14:07:05");

    fake.timers.advance(1000);
    sent();
    // Three bytes where six are needed. Silence keeps the last time on screen, but an answer that
    // cannot be read replaces it with the placeholder.
    unitSays("014E"
             "050707");
    EXPECT_EQ(clock().TimeBO, kUnknownClock) << "a short record shows no garbage";

    clock().CloseBtnClick();
    EXPECT_FALSE(clock().CheckTimeBO);
    // Five seconds would have brought several polls had closing the window left them running.
    fake.timers.advance(5000);
    EXPECT_EQ(sent(), "");
    main().menu().click("MMDateTime");
    EXPECT_TRUE(clock().CheckTimeBO) << "opening always turns polling on";
}

// The clock goes out as it is when the request leaves, not when it was asked for, and a
// setting whose answer is late is not sent again with a stale time.
TEST_F(BlockWindowsTest, AClockSettingCarriesTheTimeItLeavesAtAndIsSentOnce) {
    main().unitAddress().set("1");
    // This read occupies the line, so the setting asked for next has to wait. That gap is what
    // lets the clock move between the click and the sending.
    clock().GetTimeBOClick();
    EXPECT_EQ(sent(), frameWithLrc("014E"));
    fake.clock.time = {2024, 3, 3, 0, 0, 0, 0};
    clock().SetDateTimeClick();
    EXPECT_EQ(sent(), "") << "queued behind the read";
    fake.clock.time = {2024, 3, 3, 0, 0, 7, 0};
    unitSays("014E"
             "000000010100");
    // The first data byte is 07, the seconds at the moment the read was answered. A frame built at
    // the click would carry 00.
    EXPECT_EQ(sent(), frameWithLrc("014D"
                                   "0700000303180000"));
    forgetPrompts();
    // A minute is far beyond the wait for an answer, so a repeat would have shown up in sent().
    // One box tells the user that the time may have been set all the same.
    fake.timers.advance(60000);
    EXPECT_EQ(sent(), "") << "not sent again";
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_NE(texts()[0].find(kMayHaveBeenApplied), std::string::npos) << texts()[0];
}

TEST_F(BlockWindowsTest, SynchronisingSendsThePcClock) {
    fake.clock.time = {2024, 3, 3, 0, 0, 0, 0};
    clock().SetDateTimeClick();
    EXPECT_EQ(sent(), frameWithLrc("014D"
                                   "0000000303180000"));
    unitSays("014D");
    EXPECT_EQ(lastText(), "Синхронизация завершена");
    clock().GetTimeBOClick();
    EXPECT_EQ(sent(), frameWithLrc("014E"));
    unitSays("014E"
             "000000010100");
    EXPECT_EQ(clock().TimeBO, "01.01.2000  00:00:00");
    fake.timers.advance(1000);
    // At exactly midnight the label holds the date alone, unlike the date and time it shows at
    // 10:30:00.
    EXPECT_EQ(clock().lblPCTime, "03.03.2024");
}

} // namespace
} // namespace tl7r
