#include "core/shell/main_form.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl7r {
namespace {

using test::frameWithLrc;

class DispatcherReactionsTest : public ::testing::Test {
protected:
    DispatcherReactionsTest() {
        EXPECT_TRUE(form.OpenPort("/dev/ttyUSB0", "19200"));
        form.StartReceiving();
    }

    void receive(const std::string& text) {
        fake.port.feed(text);
        fake.timers.runPending();
    }

    test::FakePlatform fake;
    TMainForm form{fake.platform, StartupEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"}};
};

TEST_F(DispatcherReactionsTest, AnswersOwnedByTheCommandLayerShowTheirMessage) {
    struct Case {
        const char* frame; // address, answer byte, data
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"013205", {"В КРТ разрешен опрос измерительного канала 1 3 "}},
        {"013280", {"В КРТ разрешен опрос измерительного канала 8 "}},
        {"01327F", {"В КРТ разрешен опрос измерительного канала 1 2 3 4 5 6 7 "}},
        {"013200", {"КРТ не опрашивает измерительные каналы"}},
        {"0132FF", {"В КРТ разрешен опрос всех измерительных каналов"}},
        // another unit's answer is shown all the same
        {"073202", {"В КРТ разрешен опрос измерительного канала 2 "}},
        {"0133FF", {"Команда выполнена. Разрешен опрос всех каналов."}},
        {"013300", {"Команда выполнена. Запрещен опрос всех каналов."}},
        {"013301", {}},
        {"0148", {"Выполнен программный сброс контроллера"}},
        {"014CFF", {"Команда выполнена"}},
        {"014C00", {"Команда выполнена"}},
        {"014C5A", {"Команда выполнена"}},
        {"0199", {}},
    };
    for (const auto& c : cases) {
        fake.prompts.shown.clear();
        receive(frameWithLrc(c.frame));
        EXPECT_EQ(fake.prompts.texts(), c.texts) << c.frame;
        for (const auto& prompt : fake.prompts.shown) {
            EXPECT_EQ(prompt.caption, kMessageCaption);
            EXPECT_EQ(prompt.icon, PromptIcon::Information);
            EXPECT_FALSE(prompt.question);
        }
    }
}

TEST_F(DispatcherReactionsTest, TheLoaderAnswerSwitchesTheMenuIntoLoaderMode) {
    receive(frameWithLrc("0147"));
    EXPECT_TRUE(form.menu().item("MMExitBootLoader").visible);
    EXPECT_FALSE(form.menu().item("MMBootLoader").visible);
    EXPECT_TRUE(form.loaderMode().isOn());
    EXPECT_TRUE(fake.prompts.shown.empty());
}

TEST_F(DispatcherReactionsTest, EveryKnownAnswerByteIsRoutedAndNoOther) {
    const int known[] = {0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                         0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x4C, 0x4D, 0x4E, 0x4F,
                         0x51, 0x52, 0x56, 0x57, 0x58, 0x62, 0xB5, 0xBE, 0xD6, 0xD7, 0xD8, 0xE2};
    std::vector<bool> expected(256, false);
    for (int answer : known) {
        expected[static_cast<std::size_t>(answer)] = true;
    }
    for (int answer = 0; answer < 256; ++answer) {
        EXPECT_EQ(form.dispatcher().routes(static_cast<std::uint8_t>(answer)),
                  expected[static_cast<std::size_t>(answer)])
            << std::hex << answer;
    }
}

TEST_F(DispatcherReactionsTest, AnswersOfBlocksNotYetWiredAreQuietlyAccepted) {
    form.SendCommand(54);
    receive(frameWithLrc("013601") + frameWithLrc("01B5") + frameWithLrc("0162"));
    EXPECT_TRUE(fake.prompts.shown.empty());
    EXPECT_FALSE(form.link().WaitAnsewerTimer().isActive());
}

} // namespace
} // namespace tl7r
