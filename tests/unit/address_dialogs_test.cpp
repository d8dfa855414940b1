/*
 * Drives the two unit-address dialogs through the shell's menu and checks what they leave behind
 * in the panel, the stored settings, the prompts and the bytes on the port. One dialog changes
 * only the address the program talks to; the other sends CMD82 so that the unit itself moves. The
 * tests share the fixture's fake port, timers, store and prompts. What one step writes or shows
 * stays there until it is taken or cleared, so the loops empty them between cases and let a
 * request run out before the next.
 */
#include "shell_windows_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tl7r {
namespace {

// Shortens access to the two dialogs of the shell that the fixture builds. The tests set the text
// members directly and call the button handlers, so no real window or key event takes part.
class AddressDialogs : public test::ShellWindowsFixture {
protected:
    TSetAdrBOForm& addressDialog() { return *app.SetAdrBOForm; }
    TChangeAdrBOForm& changeDialog() { return *app.ChangeAdrBOForm; }
};

// The test opens nothing first: the dialog's text has to be filled in before the window is ever
// shown.
TEST_F(AddressDialogs, AddressDialogStartsWithTheStoredAddress) {
    EXPECT_EQ(addressDialog().AdrBOText, "1");
}

TEST_F(AddressDialogs, AddressDialogOkSetsTheAddressOfTheNextRequests) {
    click("MMAdrBO");
    addressDialog().AdrBOText = "12";
    addressDialog().BtnOKClick();
    EXPECT_EQ(panel(panel::kUnitAddress), "12");
    EXPECT_EQ(fake.store.values["AdrBO"], "12");
    EXPECT_FALSE(addressDialog().visible());
    // Drops whatever was written up to here, so the comparison below sees only the information
    // request. Its frame starts with 0C, which is the 12 just typed.
    fake.port.takeWritten();
    click("MMBOInfo");
    EXPECT_EQ(fake.port.takeWritten(), test::frameWithLrc("0C51"));
}

// An address that is no number would fail every request, and every later start.
TEST_F(AddressDialogs, AddressDialogRefusesATextThatIsNoNumber) {
    click("MMAdrBO");
    // Covers a word, an empty text, a space between digits and a hexadecimal form. Each counts as
    // no integer at all, which gives a different message from an integer outside 0 to 255.
    for (const char* typed : {"abc", "", "1 2", "0x10"}) {
        SCOPED_TRACE(typed);
        fake.prompts.shown.clear();
        addressDialog().AdrBOText = typed;
        addressDialog().BtnOKClick();
        EXPECT_EQ(fake.prompts.texts(),
                  std::vector<std::string>{std::string("'") + typed +
                                           "' не является допустимым целым числом"});
        EXPECT_EQ(panel(panel::kUnitAddress), "1");
        EXPECT_EQ(fake.store.values["AdrBO"], "1");
        // The dialog stays open after a refusal so that the user can correct the text, while the
        // panel and the store still hold the old address.
        EXPECT_TRUE(addressDialog().visible());
    }
}

TEST_F(AddressDialogs, AddressDialogCancelChangesNothing) {
    click("MMAdrBO");
    addressDialog().AdrBOText = "12";
    addressDialog().BtnCancelClick();
    EXPECT_EQ(panel(panel::kUnitAddress), "1");
    EXPECT_EQ(fake.store.values["AdrBO"], "1");
    EXPECT_FALSE(addressDialog().visible());
}

TEST_F(AddressDialogs, ChangeSendsCMD82WithTheNewAddress) {
    struct Case {
        const char* current;
        const char* typed;
        const char* request;
    };
    // A request is the current address, command 52 (82 decimal) and the new address, one byte
    // each. The current address goes out as its low byte: 257 is 256 + 1, so that frame starts
    // with 01. The typed 255 and 0 are the two ends of the accepted range.
    const Case cases[] = {
        {"1", "5", "015205"},
        {"1", "255", "0152FF"},
        {"257", "0", "015200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        main().unitAddress().set(c.current);
        fake.port.takeWritten();
        click("MMChangeAdrBO");
        changeDialog().txtNewAdr = c.typed;
        changeDialog().btnWriteBOAdrClick();
        EXPECT_EQ(fake.port.takeWritten(), test::frameWithLrc(c.request));
        // The dialog closes as soon as the request is sent, without waiting for the unit's answer.
        EXPECT_FALSE(changeDialog().visible());
        EXPECT_TRUE(fake.prompts.shown.empty());
        // Unanswered: the next case's request would wait behind this one.
        fake.timers.advance(10000);
        fake.prompts.shown.clear();
        // Whatever was sent while the silence ran its course must not be mistaken for the next
        // case's request.
        fake.port.takeWritten();
    }
}

TEST_F(AddressDialogs, ChangeWithATextThatIsNoNumberSendsNothing) {
    struct Case {
        const char* current;
        const char* typed;
    };
    // The last pair has a good new address but a current address that is no number. Without a
    // current address the frame cannot be built, so this is refused as well.
    const Case cases[] = {{"1", ""}, {"1", "abc"}, {"x", "5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " -> " + c.typed);
        main().unitAddress().set(c.current);
        fake.port.takeWritten();
        fake.prompts.shown.clear();
        click("MMChangeAdrBO");
        changeDialog().txtNewAdr = c.typed;
        changeDialog().btnWriteBOAdrClick();
        EXPECT_EQ(fake.port.takeWritten(), "");
        EXPECT_TRUE(changeDialog().visible());
        ASSERT_EQ(fake.prompts.shown.size(), 1u);
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
    }
}

// 300 went out as 44 and moved the unit to an address nobody typed.
TEST_F(AddressDialogs, AnAddressBeyondOneByteIsRefusedAndNothingIsSent) {
    // 256 and -1 are the nearest integers outside the range on either side. They do parse as
    // integers, so the message names the field and the allowed range.
    for (const char* typed : {"300", "256", "-1"}) {
        SCOPED_TRACE(typed);
        fake.prompts.shown.clear();
        click("MMChangeAdrBO");
        changeDialog().txtNewAdr = typed;
        changeDialog().btnWriteBOAdrClick();
        EXPECT_EQ(fake.port.takeWritten(), "");
        EXPECT_TRUE(changeDialog().visible());
        EXPECT_EQ(fake.prompts.texts(),
                  std::vector<std::string>{std::string("Поле \"Новый адрес БО\": значение \"") +
                                           typed +
                                           "\" не принято. Допустимо целое число от 0 до 255."});

        // The same text goes to the other dialog, which must refuse it with its own field name.
        // The prompts are cleared first so that the two messages are compared separately.
        fake.prompts.shown.clear();
        click("MMAdrBO");
        addressDialog().AdrBOText = typed;
        addressDialog().BtnOKClick();
        EXPECT_EQ(fake.prompts.texts(),
                  std::vector<std::string>{std::string("Поле \"Адрес БО\": значение \"") + typed +
                                           "\" не принято. Допустимо целое число от 0 до 255."});
        EXPECT_EQ(panel(panel::kUnitAddress), "1");
        EXPECT_EQ(fake.store.values["AdrBO"], "1");
        EXPECT_TRUE(addressDialog().visible());
    }
}

TEST_F(AddressDialogs, TheAnswerReportsTheUnitsNewAddress) {
    struct Case {
        bool pickUp;
        const char* addressAfter;
    };
    // With the menu item checked, the panel and the address dialog follow the unit to 5;
    // unchecked, both stay at 1. The information box is the same either way.
    for (const Case c : {Case{true, "5"}, Case{false, "1"}}) {
        SCOPED_TRACE(c.pickUp);
        main().menu().setChecked("MMAutoDefineAdrBO", c.pickUp);
        main().unitAddress().set("1");
        // The first case leaves 5 in the dialog, so the starting text has to be put back by hand.
        addressDialog().AdrBOText = "1";
        fake.prompts.shown.clear();
        click("MMChangeAdrBO");
        changeDialog().txtNewAdr = "5";
        changeDialog().btnWriteBOAdrClick();
        // The unit at 1 answers from its new address.
        receive(test::frameWithLrc("0552"));
        ASSERT_EQ(fake.prompts.shown.size(), 1u);
        EXPECT_EQ(fake.prompts.shown[0].caption, "ТЛ7Р");
        EXPECT_EQ(fake.prompts.shown[0].text, "Адрес БО изменен на 5");
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Information);
        EXPECT_EQ(panel(panel::kUnitAddress), c.addressAfter);
        EXPECT_EQ(addressDialog().AdrBOText, c.addressAfter);
    }
}

// No answer to CMD82: it is not sent again (a repeat would go to the old address of a unit
// that may have moved); the new address is asked, then the old, and the box says where the
// unit answers.
TEST_F(AddressDialogs, AChangeWithoutAnswerAsksBothAddressesInsteadOfSendingAgain) {
    struct Case {
        const char* name;
        const char* newAnswers; // frame text after the CMD50 to address 5, "" for silence
        const char* oldAnswers; // the same for address 1, asked only when 5 is silent
        std::vector<std::string> asked;
        const char* box;
        PromptIcon icon;
    };
    const std::string head = "БО не подтвердил смену адреса (CMD82). ";
    // An answer such as 053205 reads as address 05, command 32 (50 decimal) and one data byte.
    // Once the new address has answered, the old one must not be asked, so "moved" lists one
    // question and the other two cases list two.
    const Case cases[] = {
        {"moved",
         "053205",
         "",
         {"0532"},
         "Блок отвечает по новому адресу: адрес БО изменен на 5",
         PromptIcon::Information},
        {"stayed",
         "",
         "0132FF",
         {"0532", "0132"},
         "Блок отвечает по прежнему адресу 1: адрес не изменен.",
         PromptIcon::Error},
        {"gone",
         "",
         "",
         {"0532", "0132"},
         "Блок не отвечает ни по адресу 5, ни по адресу 1. Проверьте связь и адрес БО.",
         PromptIcon::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main().menu().setChecked("MMAutoDefineAdrBO", false);
        main().unitAddress().set("1");
        fake.prompts.shown.clear();
        fake.port.takeWritten();
        click("MMChangeAdrBO");
        changeDialog().txtNewAdr = "5";
        changeDialog().btnWriteBOAdrClick();
        EXPECT_EQ(fake.port.takeWritten(), test::frameWithLrc("015205"));
        // The second argument agrees with the number of data bytes in the request: 1 for the new
        // address in CMD82, 0 for the status request further down.
        fake.timers.advance(ExchangeEngine::TimeoutMs(19200, 1, 129)); // CMD82 waits once
        std::string written;
        // Plays the unit's side at address 5 first, then at address 1. An empty text means
        // silence: time runs through three waits and the two gaps between them, and the loop goes
        // on to the other address. The first real answer ends it.
        for (const char* answer : {c.newAnswers, c.oldAnswers}) {
            if (*answer != 0) {
                written += fake.port.takeWritten();
                receive(test::frameWithLrc(answer));
                break;
            }
            // The status request keeps its retries.
            fake.timers.advance(3 * ExchangeEngine::TimeoutMs(19200, 0, 129) +
                                2 * ExchangeEngine::QuietGapMs(19200, 129));
            written += fake.port.takeWritten();
        }
        // Collects what left after the last answer or timeout too, so that a late repeat or a
        // needless question is also caught.
        written += fake.port.takeWritten();
        EXPECT_EQ(written.find(test::frameWithLrc("015205")), std::string::npos)
            << "never a second CMD82: " << written;
        // Checks both directions: a listed question must have been sent, and an unlisted one must
        // not.
        for (const char* hex : {"0532", "0132"}) {
            const bool wanted = std::find(c.asked.begin(), c.asked.end(), hex) != c.asked.end();
            EXPECT_EQ(written.find(test::frameWithLrc(hex)) != std::string::npos, wanted)
                << hex << " in " << written;
        }
        // The silent status requests must not bring boxes of their own; the user gets one summary.
        ASSERT_EQ(fake.prompts.shown.size(), 1u) << ::testing::PrintToString(fake.prompts.texts());
        EXPECT_EQ(fake.prompts.shown[0].text, head + c.box);
        EXPECT_EQ(fake.prompts.shown[0].icon, c.icon);
    }
}

} // namespace
} // namespace tl7r
