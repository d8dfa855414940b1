// Closing the main window while pages travel: the question, what Yes and No do, what an
// interrupted write says reached the unit, and the program ending mid-transfer.
#include "core/blocks/table_transfer.h"
#include "core/protocol/interrupted_write.h"
#include "core/settings/whole_image_transfer.h"
#include "frame_text.h"
#include "settings_windows_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

namespace tl7r {
namespace {

using test::byteHex;
using test::frameWithLrc;

// Consecutive page numbers: pagesFrom(1, 11) gives 1 to 11, and a count of 0 gives an empty list.
std::vector<std::size_t> pagesFrom(std::size_t first, std::size_t count) {
    std::vector<std::size_t> pages(count);
    std::iota(pages.begin(), pages.end(), first);
    return pages;
}

TEST(InterruptedWriteText, SaysWhichPagesTheUnitConfirmedAndWhichOneIsInDoubt) {
    // confirmed counts from the front of pages, and nextOnLine says whether the page after those
    // was sent. With pages 3, 7, 8, 9, 200 and 3 confirmed, 3 and 7–8 are certain, 9 is in doubt
    // and 200 was not sent.
    struct Case {
        std::vector<std::size_t> pages;
        std::size_t confirmed;
        bool nextOnLine;
        std::string text;
    };
    const std::string what = "Запись настроек в КРТ";
    // Begins with a space because it follows a page number directly.
    const std::string inDoubt =
        " отправлена, но не подтверждена: КРТ мог её записать, а мог и не получить.";
    const Case cases[] = {
        {pagesFrom(0, 220), 42, true,
         " КРТ подтвердил запись страниц 0–41 (42 из 220). Страница 42" + inDoubt +
             " Страницы 43–219 не отправлены."},
        {pagesFrom(0, 220), 0, true,
         " КРТ не подтвердил ни одной страницы. Страница 0" + inDoubt +
             " Страницы 1–219 не отправлены."},
        // Between pages: nothing is on the line.
        {pagesFrom(1, 11), 1, false,
         " КРТ подтвердил запись страницы 1 (1 из 11). Страницы 2–11 не отправлены."},
        {pagesFrom(0, 220), 218, true,
         " КРТ подтвердил запись страниц 0–217 (218 из 220). Страница 218" + inDoubt +
             " Страница 219 не отправлена."},
        {pagesFrom(0, 220), 219, true,
         " КРТ подтвердил запись страниц 0–218 (219 из 220). Страница 219" + inDoubt},
        // Only the pages that differ, as the comparison window writes them.
        {{3, 7, 8, 9, 200},
         3,
         true,
         " КРТ подтвердил запись страниц 3, 7–8 (3 из 5). Страница 9" + inDoubt +
             " Страница 200 не отправлена."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InterruptedWriteText(what, c.pages, c.confirmed, c.nextOnLine),
                  what + " прервана." + c.text);
    }
}

class CloseDuringTransferTest : public test::SettingsWindowsFixture {
protected:
    CloseDuringTransferTest() : SettingsWindowsFixture("tl7r_close_transfer_") {
        writeFile(test::defaultImage());
    }

    TMainForm& main() { return *app->MainForm; }
    WholeImageTransfer& whole() { return main().wholeImageTransfer(); }
    // Starts a whole-image transfer and lets the unit answer pages 0 .. answered-1.
    void startWhole(const char* item, int answered) {
        // The answer to the question the menu item asks before it starts; without a Yes no page
        // would travel.
        fake.prompts.answers = {true};
        main().menu().click(item);
        const bool reading = std::string(item) == "mmReadAllSettings";
        for (int page = 0; page < answered; ++page) {
            // Page numbers start at 0 here. A read answer carries the page number and 256 hex
            // digits, which is 128 bytes of zeros; a write acknowledgement carries the number
            // alone.
            unitSays(reading ? "0157" + byteHex(page) + std::string(256, '0')
                             : "0156" + byteHex(page));
        }
        // Page number "answered" is on the line by now. Its request and the prompts so far are
        // dropped, so a test sees only what comes after.
        sent();
        forgetPrompts();
    }
    // Asks to close with the user's answer to the question.
    bool close(bool yes) {
        fake.prompts.answers = {yes};
        // True means the window may close. The query itself destroys nothing, so a test can go on
        // using the windows and ask again.
        return main().FormCloseQuery();
    }
};

TEST_F(CloseDuringTransferTest, WithNothingOnTheLineTheWindowClosesWithoutAQuestion) {
    // The prepared answer is No, so a question, had one been asked, would have kept the window
    // open.
    EXPECT_TRUE(close(false));
    EXPECT_TRUE(texts().empty());
}

TEST_F(CloseDuringTransferTest, NoKeepsAWholeImageWriteGoingAndYesTellsWhichPagesReachedTheUnit) {
    startWhole("mmWriteAllSettings", 4);
    EXPECT_FALSE(close(false));
    EXPECT_EQ(texts(), std::vector<std::string>{"Идёт запись настроек в КРТ. Прервать?"});
    EXPECT_EQ(whole().running(), WholeImageTransfer::Direction::Write);
    // Acknowledges page 4, the one that was on the line when the question came. With the four from
    // startWhole this makes the 5 confirmed pages told below.
    unitSays("015604");
    // Seven characters cover the colon, address, command and page number; the page's data follows
    // them.
    EXPECT_EQ(sent().substr(0, 7), ":015605") << "the next page goes out as before";
    forgetPrompts();

    EXPECT_TRUE(close(true));
    // The first prompt is the question, the second the account of what reached the unit.
    ASSERT_EQ(fake.prompts.shown.size(), 2u);
    EXPECT_EQ(fake.prompts.shown[1].text,
              "Запись настроек в КРТ прервана. КРТ подтвердил запись страниц 0–4 (5 из 220). "
              "Страница 5 отправлена, но не подтверждена: КРТ мог её записать, а мог и не "
              "получить. Страницы 6–219 не отправлены.");
    EXPECT_EQ(fake.prompts.shown[1].icon, PromptIcon::Warning);
    EXPECT_EQ(whole().running(), WholeImageTransfer::Direction::None);
    EXPECT_FALSE(app->frmProgressBar->visible());
    EXPECT_FALSE(fake.waitCursor.shown);
    // The late acknowledgement and the time-out find nothing to go on with.
    unitSays("015605");
    // Long enough for a time-out to send the page again or report silence, if the stop had left
    // one pending.
    fake.timers.advance(10000);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(fake.prompts.shown.size(), 2u) << "no second word about the stop";
}

TEST_F(CloseDuringTransferTest, YesStopsAWholeImageReadAndLeavesTheFileAsItWas) {
    // Taken before the read starts, so a write to the file by any of the seven pages received
    // would show.
    const auto before = test::fileBytes(file);
    startWhole("mmReadAllSettings", 7);
    EXPECT_TRUE(close(true));
    EXPECT_EQ(texts(), std::vector<std::string>{"Идёт чтение настроек из КРТ. Прервать?"});
    EXPECT_EQ(whole().running(), WholeImageTransfer::Direction::None);
    fake.timers.advance(10000);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(test::fileBytes(file), before);
}

// The question runs the event loop: the last page may come while it is open.
TEST_F(CloseDuringTransferTest, ATransferThatEndsWhileTheQuestionIsOpenLeavesNothingToStop) {
    startWhole("mmWriteAllSettings", 219);
    // Pages 0 to 218 are already acknowledged; DB is 219, the last of the 220. Its acknowledgement
    // arrives while the question waits, so the write finishes by itself and the Yes has nothing
    // left to interrupt.
    fake.prompts.whileOpen = [this] { unitSays("0156DB"); };
    EXPECT_TRUE(close(true));
    // The extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Идёт запись настроек в КРТ. Прервать?",
                                                 "Все настройки записаны в КРТ."}));
}

TEST_F(CloseDuringTransferTest, ATableWriteIsAskedAboutByNameAndToldPageByPage) {
    struct Case {
        // Table pages count from 1, so this is also the number of the last acknowledged page.
        int acknowledged;
        bool inGap; // the 50 ms after an acknowledgement: no page on the line
        std::string left;
    };
    const std::string stopped = "Запись градуировочной таблицы канала 3 прервана.";
    const Case cases[] = {
        {2, false,
         stopped + " КРТ подтвердил запись страниц 1–2 (2 из 11). Страница 3 отправлена, но не "
                   "подтверждена: КРТ мог её записать, а мог и не получить. Страницы 4–11 не "
                   "отправлены."},
        {2, true,
         stopped + " КРТ подтвердил запись страниц 1–2 (2 из 11). Страницы 3–11 не отправлены."},
        {11, false,
         stopped + " КРТ подтвердил запись страниц 1–11 (11 из 11). Сигнатура записанной "
                   "таблицы не сверена."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        main().menu().click("MMTarTab");
        // The selector counts from 0: index 2 is channel 3, as the frames and the texts name it.
        app->TarTabForm->cbTarTabChannelSelectorChange(2);
        app->TarTabForm->btnWriteTarTabClick();
        for (int page = 1; page <= c.acknowledged; ++page) {
            unitSays("013B03" + byteHex(page));
            // The pause is run out after each page except, for a case in the gap, the last one.
            // With 2 acknowledged, page 3 is then still unsent; otherwise it is on the line. After
            // page 11 the pause leads on to the signature, so the transfer is still running when
            // the window is asked to close.
            if (page < c.acknowledged || !c.inGap) {
                fake.timers.advance(50);
            }
        }
        sent();
        forgetPrompts();
        EXPECT_TRUE(close(true));
        ASSERT_EQ(texts().size(), 2u);
        EXPECT_EQ(texts()[0], "Идёт запись градуировочной таблицы канала 3 в КРТ. Прервать?");
        EXPECT_EQ(texts()[1], c.left);
        EXPECT_FALSE(app->tableTransfer.running());
        // The table window must get its close button back, or the user could not leave it after
        // the stop.
        EXPECT_TRUE(app->TarTabForm->btnCloseVisible);
        fake.timers.advance(10000);
        EXPECT_EQ(sent(), "");
        // Still the question and one account: the time that passed added no message about silence.
        EXPECT_EQ(texts().size(), 2u);
    }
}

TEST_F(CloseDuringTransferTest, ATableReadIsAskedAboutAndStoppedWithoutAWord) {
    main().menu().click("MMConstSens");
    app->SensorConstForm->cbChannelSelectorChange(3);
    app->SensorConstForm->extendedTable().btnReadExtendedTarTableFromBOClick();
    sent();
    forgetPrompts();
    // No first, then Yes: the same transfer is asked about twice. A read changes nothing in the
    // unit, so no account follows the second question.
    EXPECT_FALSE(close(false));
    EXPECT_TRUE(app->tableTransfer.running());
    EXPECT_TRUE(close(true));
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "Идёт чтение дополнительной градуировочной таблицы канала 4 из КРТ. "
                           "Прервать?",
                           "Идёт чтение дополнительной градуировочной таблицы канала 4 из КРТ. "
                           "Прервать?"}));
    EXPECT_FALSE(app->tableTransfer.running());
}

// "Отмена" stops a table write through the engine, says what the unit holds now and offers
// the whole table again; No leaves it so.
TEST_F(CloseDuringTransferTest, ACancelledTableWriteSaysWhatWentOutAndOffersToWriteAgain) {
    for (const bool again : {true, false}) {
        SCOPED_TRACE(again);
        main().menu().click("MMTarTab");
        app->TarTabForm->cbTarTabChannelSelectorChange(2);
        app->TarTabForm->btnWriteTarTabClick();
        // The whole frame is kept, not just its head, to compare it with the first page of the
        // repeated write.
        const std::string firstPage = sent();
        ASSERT_EQ(firstPage.substr(0, 9), ":013B0301");
        for (int page = 1; page <= 2; ++page) {
            unitSays("013B03" + byteHex(page));
            fake.timers.advance(50);
        }
        sent();
        forgetPrompts();
        // Answers the offer to write the table again, which comes in the same prompt as the
        // account of the pages.
        fake.prompts.answers = {again};
        app->tableTransfer.Cancel();
        ASSERT_EQ(texts().size(), 1u);
        EXPECT_EQ(texts()[0],
                  "Запись градуировочной таблицы канала 3 прервана. КРТ подтвердил запись "
                  "страниц 1–2 (2 из 11). Страница 3 отправлена, но не подтверждена: КРТ мог её "
                  "записать, а мог и не получить. Страницы 4–11 не отправлены.\n" +
                      std::string(TableTransfer::kMixedTable));
        EXPECT_EQ(app->tableTransfer.running(), again);
        EXPECT_EQ(sent(), again ? firstPage : "") << "the same table from its first page";
        // Ends the write that a Yes has started again; after a No it finds nothing running. Time
        // and the clearing below then give the next round a quiet line and no old prompts.
        app->tableTransfer.Interrupt();
        fake.timers.advance(10000);
        sent();
        forgetPrompts();
    }
}

TEST_F(CloseDuringTransferTest, ACancelledTableReadStopsQuietlyAndAsksNoPageAgain) {
    main().menu().click("MMConstSens");
    app->SensorConstForm->cbChannelSelectorChange(3);
    app->SensorConstForm->extendedTable().btnReadExtendedTarTableFromBOClick();
    sent();
    forgetPrompts();
    // Unlike a cancelled write, this shows no prompt at all: there is no half-written table to
    // tell of or to offer again.
    app->tableTransfer.Cancel();
    EXPECT_FALSE(app->tableTransfer.running());
    EXPECT_EQ(texts(), std::vector<std::string>{});
    fake.timers.advance(10000);
    EXPECT_EQ(sent(), "") << "no retry of the page that was on the line";
    EXPECT_EQ(texts(), std::vector<std::string>{});
}

TEST_F(CloseDuringTransferTest, ExitFromTheMenuAsksAsClosingTheWindowDoes) {
    bool quit = false;
    // Exit is seen through this signal, since the test has no real program to end.
    main().quitRequested.connect([&quit] { quit = true; });
    startWhole("mmReadAllSettings", 2);
    fake.prompts.answers = {false};
    main().menu().click("MMExit");
    EXPECT_FALSE(quit);
    EXPECT_EQ(whole().running(), WholeImageTransfer::Direction::Read);
    // The refused exit left the read running, so the second click asks the same question again and
    // this time stops it.
    fake.prompts.answers = {true};
    main().menu().click("MMExit");
    EXPECT_TRUE(quit);
    EXPECT_EQ(whole().running(), WholeImageTransfer::Direction::None);
    // Two copies of the question and nothing else: stopping a read is not reported.
    EXPECT_EQ(texts(), std::vector<std::string>(2, "Идёт чтение настроек из КРТ. Прервать?"));
}

// Everything an exchange calls back lives in the windows; the program ending mid-transfer
// ends the exchanges first, says nothing and sends nothing more.
TEST_F(CloseDuringTransferTest, TheProgramEndingMidTransferStopsEveryExchangeQuietly) {
    // Three exchanges are begun before the end: the sensor search, a whole-image write with no
    // page answered, and a table write.
    main().menu().click("MMSensorSearch");
    startWhole("mmWriteAllSettings", 0);
    main().menu().click("MMTarTab");
    app->TarTabForm->btnWriteTarTabClick();
    sent();
    forgetPrompts();
    // Destroys the application while the fakes live on, so the clock can still run and the port
    // and prompts can still be read. A timer left behind would now call into windows that are
    // gone.
    app.reset();
    fake.timers.advance(10000);
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(texts().empty());
}

} // namespace
} // namespace tl7r
