#pragma once

#include "core/foundation/app_settings.h"
#include "core/foundation/handler_guard.h"
#include "core/foundation/progress_bar_form.h"
#include "core/foundation/time_left.h"
#include "core/link/unit_address.h"
#include "core/platform/clock.h"
#include "core/platform/prompts.h"
#include "core/platform/wait_cursor.h"
#include "core/protocol/exchange_engine.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"
#include "core/util/signal.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tl7r {

// Copies the unit's whole settings image page by page in either direction, and
// compares the signature of the unit's image with the settings file.
//
// Each page is one exchange of the engine: it goes out only after the page before it
// was answered with its own number, and a silent, refused or mis-numbered page is asked
// again and then stops the transfer with a box naming the page. A read writes the file
// only when every page arrived; a write reports success only when every page was taken.
class WholeImageTransfer {
public:
    static constexpr int kLastPage = static_cast<int>(layout::kPageCount) - 1;
    // The unit runs the CRC over its whole image before it answers.
    static constexpr int kSignatureTimeoutMs = 5000;
    // Asked before, and told after, a whole image goes into the unit, whichever file it is from.
    static constexpr const char* kWriteQuestion = "Записать все настройки в КРТ?";
    static constexpr const char* kWriteDone = "Все настройки записаны в КРТ.";

    struct Parts {
        Exchanges& engine;
        const UnitAddress& unitAddress;
        Prompts& prompts;
        WaitCursor& cursor;
        const std::string& settingsFolder;
        TfrmProgressBar& progressBar;
        const HandlerGuard& guard;
        // Names the backup kept before a read replaces the settings file.
        Clock& clock;
    };

    enum class Direction { None, Read, Write };

    explicit WholeImageTransfer(Parts parts);
    ~WholeImageTransfer();
    WholeImageTransfer(const WholeImageTransfer&) = delete;
    WholeImageTransfer& operator=(const WholeImageTransfer&) = delete;

    void mmReadAllSettingsClick();
    void mmWriteAllSettingsClick();
    void mmSignaturesAllSettingsClick();
    void HandleCMD87Answer(const Answer& answer);
    void HandleCMD86Answer(const Answer& answer);
    void HandleCMD88Answer(const Answer& answer);
    void Cancel();

    // "Идёт запись настроек в КРТ." while a transfer runs; empty while idle.
    std::string RunningText() const;
    // Stops a running transfer through the engine without a box of its own: nothing is saved
    // and nothing that waited for the end runs. After a write, says which pages the unit
    // confirmed; empty otherwise.
    std::string Interrupt();

    // The unit's whole image into memory only, with the read's progress window; done runs
    // with the answering address and the image once every page has come. The settings file
    // is not touched. False when a transfer is running already (the user is told).
    using ImageRead = std::function<void(std::uint8_t address, const tl7r::SettingsImage&)>;
    bool ReadUnitImage(ImageRead done);
    // Only the given pages of image into the unit (CMD86 each, rising), the progress window
    // counting them; done runs once the last is taken. Nothing is asked: the caller has.
    bool WritePages(const tl7r::SettingsImage& image, std::vector<std::size_t> pages,
                    std::function<void()> done);
    // Pages 0 to 219, for a whole image.
    static std::vector<std::size_t> AllPages();

    // "Сохранить настройки как…": the unit's whole image into file, with the read's progress
    // window and no question (the user has just named the file). The file is written only
    // once every page has come, a file already there kept in its backup folder first; the
    // ending box names it. False when a transfer is running already (the user is told).
    bool ReadUnitImageInto(const std::filesystem::path& file);
    // "Записать из файла…": after "Записать все настройки в КРТ?", all pages of image (a
    // whole file the caller has read) into the unit, ending as "Записать все настройки" does.
    void WriteWholeImage(const tl7r::SettingsImage& image);

    // "Сигнатура не совпадает" was shown for the settings file of this address.
    Signal<std::uint8_t> signatureDiffered;

    const tl7r::SettingsImage& settingsImage() const { return SettingsImage; }
    int transferPage() const { return TransferPage; }
    Direction running() const { return direction_; }
    // The line the transfers go by, for exchanges that belong with them.
    Exchanges& exchanges() { return parts_.engine; }

    // Tells the user, in a box that waits, when a transfer runs; true then.
    bool refuseWhileRunning();

private:
    bool busyTold();
    bool loadImage(std::uint8_t address, tl7r::SettingsImage& image);
    void begin(Direction direction, const char* caption, std::vector<std::size_t> pages);
    void tellSaved(const SettingsFileResult& saved);
    void writeAll();
    void sendPage();
    void finish();
    void stop(StopReason reason);

    Parts parts_;
    TfrmProgressBar* progressBar_;
    tl7r::SettingsImage SettingsImage{};
    int TransferPage = 0;
    Direction direction_ = Direction::None;
    // The pages of this transfer in the order they go; TransferPage is pages_[next_].
    std::vector<std::size_t> pages_;
    std::size_t next_ = 0;
    TimeLeft timeLeft_;
    // One more page done: the bar moves and says how long the rest will take.
    void pageDone();
    ImageRead readDone_;
    std::function<void()> writeDone_;
    ExchangeEngine::Id exchange_ = 0;
    std::uint8_t address_ = 0;
};

} // namespace tl7r
