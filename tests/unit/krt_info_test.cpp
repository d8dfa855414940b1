#include "shell_windows_fixture.h"

namespace tl7r {
namespace {

class UnitInformation : public test::ShellWindowsFixture {
protected:
    UnitInformation() { main().unitAddress().set("7"); }
    TfrmKRTInfo& info() { return *app.frmKRTInfo; }
    std::vector<std::string> values() {
        return {info().lblKRTAddress, info().lblDatePOKRT, info().lblVerPOKRT, info().lblIDPOKRT,
                info().lblFilePOKRT};
    }
    // The answer of unit 7: date bytes, version, then identifier bytes as hex.
    void answer(const std::string& dataHex) { receive(test::frameWithLrc("0751" + dataHex)); }
};

std::string hexOf(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (const char character : text) {
        // Goes through unsigned char because a plain char may be signed: 0xD2 would then be
        // negative and index before the table. As unsigned it gives 13 and 2, so "D2".
        const auto c = static_cast<unsigned char>(character);
        hex += digits[c >> 4];
        hex += digits[c & 0x0F];
    }
    return hex;
}

const std::string kIdentifier = hexOf("ABC-DEF-GHI-JKL-MNO");

TEST_F(UnitInformation, TheMenuItemAsksAndShowsUnknownValuesUntilTheAnswer) {
    info().lblVerPOKRT = "3";
    fake.port.takeWritten();
    click("MMBOInfo");
    EXPECT_EQ(fake.port.takeWritten(), test::frameWithLrc("0751"));
    EXPECT_TRUE(info().visible());
    EXPECT_EQ(values(), std::vector<std::string>(5, "???"));
}

TEST_F(UnitInformation, FillsTheValuesFromTheAnswer) {
    struct Case {
        std::string data;
        std::vector<std::string> shown;
    };
    // A zero byte ends the identifier shown, but one standing where a dash belongs does not end
    // the file name: "ABC", zero, "DEF-GHI-JKL-MNO" shows "ABC" yet gives ABCDEFGHIJKLMNO.a90.
    // Date bytes appear in decimal without a range check, so 0x64 becomes day 100.
    const Case cases[] = {
        {"05030C"
         "02" +
             kIdentifier + "FFFF",
         {"7", "05.03.12", "2", "ABC-DEF-GHI-JKL-MNO", "ABCDEFGHIJKLMNO.a90"}},
        {"1F0C09"
         "0A" +
             kIdentifier,
         {"7", "31.12.09", "10", "ABC-DEF-GHI-JKL-MNO", "ABCDEFGHIJKLMNO.a90"}},
        {"640C09"
         "FF" +
             hexOf("ABC-DE") + "00" + hexOf("GHI-JKL-MNO"),
         {"7", "100.12.09", "255", "ABC-DE", "ABCDE.a90"}},
        {"010203"
         "04" +
             hexOf("ABC") + "00" + hexOf("DEF-GHI-JKL-MNO"),
         {"7", "01.02.03", "4", "ABC", "ABCDEFGHIJKLMNO.a90"}},
        // Short answers: what they do not reach stays unknown.
        {"010203"
         "04" +
             hexOf("ABC-DEF"),
         {"7", "01.02.03", "4", "???", "???"}},
        {"010203"
         "04" +
             hexOf("AB") + "00",
         {"7", "01.02.03", "4", "AB", "AB.a90"}},
        {"0102", {"7", "???", "???", "???", "???"}},
        // The unit writes single-byte Windows-1251: "ТЛ7-ВЛГ" and a "№".
        {"010203"
         "04" +
             hexOf("\xD2\xCB\x37-\xC2\xCB\xC3-\xB9") + "00",
         {"7", "01.02.03", "4", "ТЛ7-ВЛГ-№", "ТЛ7ВЛГ№.a90"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        click("MMBOInfo");
        answer(c.data);
        EXPECT_EQ(values(), c.shown);
    }
}

TEST_F(UnitInformation, AnAnswerFillsTheWindowWhetherShownOrNot) {
    click("MMBOInfo");
    info().Button1Click();
    answer("010203"
           "04" +
           kIdentifier);
    EXPECT_FALSE(info().visible());
    EXPECT_EQ(info().lblDatePOKRT, "01.02.03");
}

} // namespace
} // namespace tl7r
