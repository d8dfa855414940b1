// Every block transfer of the windows ends with the block's signature: whatever the unit's
// acknowledgement holds, and whatever page a read answer names, only the signature says
// whether the unit holds what was written, or whether what was read is the unit's.
#include "core/blocks/block_pattern.h"
#include "core/blocks/table_transfer.h"
#include "core/settings/crc16.h"
#include "core/shell/configurator_app.h"
#include "frame_text.h"
#include "settings_windows_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tl7r {
namespace {

namespace tp = table_pages;
using Bytes = std::vector<std::uint8_t>;
using test::byteHex;
using test::defaultImage;
using test::fileBytes;
using test::frameWithLrc;
using test::hexOf;

constexpr const char* kTableWritten = "Таблица отправлена в БО";
constexpr const char* kErrorsWritten = "Таблица инструмнтальных погрешностей записана в БО";
// Longer than any one try at 19200 baud.
constexpr int kOneTry = 1000;

std::string signatureHex(std::span<const std::uint8_t> bytes) {
    const std::uint16_t crc = CalcCrc16(bytes);
    return byteHex(crc >> 8) + byteHex(crc & 0xFF);
}

// 352 points (7·i, 5·i + 1): a table no default resembles.
Bytes sampleTable() {
    Bytes table(tp::kTableSize);
    for (std::size_t i = 0; i < tp::kEntries; ++i) {
        tp::PutEntry(table, i,
                     {static_cast<std::uint16_t>(7 * i), static_cast<std::uint16_t>(5 * i + 1)});
    }
    return table;
}

std::string pageOf(const Bytes& table, int page) {
    return hexOf(std::span(table).subspan(static_cast<std::size_t>(page - 1) * tp::kPageSize,
                                          tp::kPageSize));
}

// How a unit may acknowledge a write: the answer's data, from the request's.
struct AckForm {
    const char* name;
    std::function<std::string(const std::string& requestData)> data;
};

const std::vector<AckForm>& ackForms() {
    static const std::vector<AckForm> forms{
        {"no data", [](const std::string&) { return std::string(); }},
        // For a table page its page number; for an error table one byte that is not the
        // channel.
        {"one byte", [](const std::string& request) { return request.substr(2, 2); }},
        {"echo of the request", [](const std::string& request) { return request; }},
        // A table page's number and page; an error table's channel and count.
        {"the two bytes in front", [](const std::string& request) { return request.substr(0, 4); }},
    };
    return forms;
}

class ClosingSignatureTest : public test::SettingsWindowsFixture {
protected:
    ClosingSignatureTest() : SettingsWindowsFixture("tl7r_closing_signature_") {
        writeFile(defaultImage());
        app->MainForm->menu().click("MMTarTab");
        tar().cbTarTabChannelSelectorChange(2);
        app->MainForm->menu().click("MMConstSens");
        sensor().cbChannelSelectorChange(3);
        forget();
    }

    TTarTabForm& tar() { return *app->TarTabForm; }
    TSensorConstForm& sensor() { return *app->SensorConstForm; }
    ExtendedTarTableTab& extended() { return sensor().extendedTable(); }
    InstrumentalErrorTab& errors() { return sensor().instrumentalErrors(); }
    TableTransfer& transfer() { return app->tableTransfer; }

    // The data of the one request on the line, after address and command.
    std::string sentData(const std::string& addressAndCommand) {
        const std::string frame = sent();
        EXPECT_EQ(frame.substr(0, 5), ":" + addressAndCommand);
        return frame.size() < 9 ? std::string() : frame.substr(5, frame.size() - 9);
    }
    void forget() {
        forgetPrompts();
        sent();
    }
    const test::ShownPrompt& lastBox() const { return fake.prompts.shown.back(); }

    // Writes the calibration table (channel 3) or the extended table (channel 4) as the
    // window holds it; each page is acknowledged in `form`. The signature request that closes
    // the write is left on the line.
    void writeTable(bool extendedTable, const AckForm& form) {
        const std::string command = "013B";
        if (extendedTable) {
            extended().btnWriteExtendedTarTableToBOClick();
        } else {
            tar().btnWriteTarTabClick();
        }
        for (int page = 1; page <= tp::kPages; ++page) {
            const std::string request = sentData(command);
            ASSERT_EQ(request.size(), 2 * (2 + tp::kPageSize)) << form.name << ", page " << page;
            unitSays(command + form.data(request));
            fake.timers.advance(tp::kPageGapMs);
        }
    }
};

TEST_F(ClosingSignatureTest, EveryFormOfAcknowledgementEndsInTheSignatureOfTheTable) {
    for (const AckForm& form : ackForms()) {
        for (const bool extendedTable : {false, true}) {
            SCOPED_TRACE(std::string(form.name) + (extendedTable ? ", extended" : ", calibration"));
            forget();
            writeTable(extendedTable, form);
            const Bytes table =
                extendedTable ? extended().EncodeExtTarTable() : tar().EncodeTarTable();
            const std::string number = extendedTable ? "0E" : "03";
            ASSERT_EQ(sent(), frameWithLrc("013D" + number)) << "every page went out";
            EXPECT_TRUE(texts().empty()) << "nothing is told before the signature";
            unitSays("013D" + number + signatureHex(table));
            EXPECT_EQ(texts(), std::vector<std::string>{std::string(kTableWritten) + ", " +
                                                        kClosingSignatureMatches});
            EXPECT_EQ(lastBox().icon, PromptIcon::Information);
            EXPECT_FALSE(transfer().running());
        }
    }
}

TEST_F(ClosingSignatureTest, EveryFormOfAcknowledgementOfAnErrorTableEndsInItsSignature) {
    errors().IstrumentalErrorTableRowCountChange(2);
    errors().tblInstrumentalError.setText(1, 1, "-10");
    errors().tblInstrumentalError.setText(2, 1, "1,5");
    errors().tblInstrumentalError.setText(1, 2, "25");
    errors().tblInstrumentalError.setText(2, 2, "0,05");
    const Bytes table = test::bytesFromHex("02F60096190005");
    for (const AckForm& form : ackForms()) {
        SCOPED_TRACE(form.name);
        forget();
        fake.prompts.answers = {true};
        errors().btnInstrumentalErrorTableWriteToBOClick();
        const std::string request = sentData("013E");
        EXPECT_EQ(request, "03" + hexOf(table));
        unitSays("013E" + form.data(request));
        ASSERT_EQ(sent(), frameWithLrc("014003"));
        unitSays("014003" + signatureHex(table));
        EXPECT_EQ(texts().back(), std::string(kErrorsWritten) + ", " + kClosingSignatureMatches);
        EXPECT_EQ(lastBox().icon, PromptIcon::Information);
    }
}

// The unit's signature after a write decides what the user hears: never a success for a
// block the unit does not hold, nor for one whose signature could not be had.
TEST_F(ClosingSignatureTest, AWriteIsToldAsTheSignatureFoundIt) {
    const std::string notVerified = kWriteNotVerified;
    struct Case {
        const char* what;
        bool table;                  // the calibration table, or else the error table
        std::string signatureAnswer; // empty: silence
        std::string box;
        PromptIcon icon;
    };
    const Case cases[] = {
        {"table, other signature", true, "013D030000",
         std::string(kTableWritten) + ", " + kClosingSignatureDiffers, PromptIcon::Error},
        {"table, silence", true, "",
         notVerified + " КРТ не отвечает: Запись градуировочной таблицы канала 3, сигнатура "
                       "(CMD61).",
         PromptIcon::Error},
        {"table, refusal", true, "01BD",
         notVerified + " КРТ ответил ошибкой: Запись градуировочной таблицы канала 3, "
                       "сигнатура (CMD61).",
         PromptIcon::Error},
        {"errors, other signature", false, "0140030000",
         std::string(kErrorsWritten) + ", " + kClosingSignatureDiffers, PromptIcon::Error},
        {"errors, silence", false, "",
         notVerified + " КРТ не отвечает: Сигнатура таблицы инструментальных погрешностей "
                       "канала 4 (CMD64).",
         PromptIcon::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        if (c.table) {
            writeTable(false, ackForms()[0]);
        } else {
            fake.prompts.answers = {true};
            errors().btnInstrumentalErrorTableWriteToBOClick();
            sent();
            unitSays("013E");
        }
        if (c.signatureAnswer.empty()) {
            fake.timers.advance(3 * kOneTry);
        } else {
            unitSays(c.signatureAnswer);
        }
        EXPECT_EQ(texts().back(), c.box);
        EXPECT_EQ(lastBox().icon, c.icon);
        EXPECT_FALSE(transfer().running());
        EXPECT_TRUE(tar().btnCloseVisible);
    }
}

// A read is taken only when the signature of what arrived is the unit's: a page byte that
// names another page is no fault, a short or repeated page is, and so is a signature that
// cannot be had.
TEST_F(ClosingSignatureTest, AReadIsTakenOnlyWhenWhatArrivedSignsAsTheUnitsTable) {
    const Bytes unitTable = sampleTable();
    struct Case {
        const char* what;
        std::function<std::string(int page)> answer; // the data after table and page bytes
        std::function<int(int page)> pageByte;
        bool signatureSilent;
        bool taken;
        std::string box;
    };
    const auto whole = [&](int page) { return pageOf(unitTable, page); };
    const auto asked = [](int page) { return page; };
    const Case cases[] = {
        {"every page byte names the next page", whole, [](int page) { return page + 1; }, false,
         true, ""},
        {"every page byte is zero", whole, [](int) { return 0; }, false, true, ""},
        {"page 4 short", [&](int page) { return whole(page).substr(0, page == 4 ? 80 : 256); },
         asked, false, false, TableTransfer::kReadDiffers},
        {"page 4 in place of 5", [&](int page) { return whole(page == 5 ? 4 : page); }, asked,
         false, false, TableTransfer::kReadDiffers},
        {"signature silent", whole, asked, true, false,
         std::string(TableTransfer::kReadNotVerified) +
             " КРТ не отвечает: Чтение градуировочной таблицы канала 3, сигнатура (CMD61)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        const Bytes fileBefore = fileBytes(file);
        const Bytes gridBefore = tar().EncodeTarTable();
        fake.prompts.answers = {true};
        tar().btnReadTarTabClick();
        for (int page = 1; page <= tp::kPages; ++page) {
            ASSERT_EQ(sent(), frameWithLrc("013C03" + byteHex(page)));
            unitSays("013C03" + byteHex(c.pageByte(page)) + c.answer(page));
        }
        ASSERT_EQ(sent(), frameWithLrc("013D03"));
        EXPECT_TRUE(texts().empty()) << "nothing is taken before the signature";
        if (c.signatureSilent) {
            fake.timers.advance(3 * kOneTry);
        } else {
            unitSays("013D03" + signatureHex(unitTable));
        }
        EXPECT_FALSE(transfer().running());
        EXPECT_TRUE(tar().btnCloseVisible);
        if (c.taken) {
            EXPECT_EQ(texts().front(), "Тарировочная таблица принята из БО");
            Bytes expected = unitTable;
            expected[0] = 0x03; // row 1's level is read as "0": litres, written as 1000
            expected[1] = 0xE8;
            EXPECT_EQ(tar().EncodeTarTable(), expected);
            continue;
        }
        EXPECT_EQ(texts(), std::vector<std::string>{c.box});
        EXPECT_EQ(lastBox().icon, PromptIcon::Error);
        EXPECT_EQ(tar().EncodeTarTable(), gridBefore) << "the grid is not filled";
        EXPECT_EQ(fileBytes(file), fileBefore) << "nothing is saved";
    }
}

} // namespace
} // namespace tl7r
