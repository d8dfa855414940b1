#pragma once

#include "core/link/link_buffers.h"
#include "core/platform/prompts.h"
#include "core/platform/serial_port.h"
#include "core/platform/timer.h"
#include "core/platform/wait_cursor.h"
#include "core/protocol/request_builders.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/progress_bar_form.h"
#include "core/shell/app_settings.h"
#include "core/shell/handler_guard.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

namespace tl7r {

// Copies the unit's whole settings image page by page in either direction, and
// compares the signature of the unit's image with the settings file.
//
// Each page goes out only after the answer for the one before it. The unit's
// answers alone would leave a lost frame hanging forever, so every page also has
// a time-out: a silent page is asked again a few times, then the transfer stops
// and tells the user what state the file or the unit is in.
class WholeImageTransfer {
public:
    static constexpr int kLastPage = static_cast<int>(layout::kPageCount) - 1;
    static constexpr int kRetries = 2;
    static constexpr int kMinimumTimeoutMs = 1000;
    static constexpr int kTimeoutMarginMs = 500;

    struct Parts {
        RequestBuilders& requests;
        SerialPort& port;
        const LinkBuffers& buffers;
        Prompts& prompts;
        WaitCursor& cursor;
        TimerFactory& timers;
        const HandlerGuard& guard;
        const AppSettings& settings; // for the line speed
        const std::string& settingsFolder;
        TfrmProgressBar& progressBar;
    };

    enum class Direction { None, Read, Write };

    explicit WholeImageTransfer(Parts parts);
    ~WholeImageTransfer();
    WholeImageTransfer(const WholeImageTransfer&) = delete;
    WholeImageTransfer& operator=(const WholeImageTransfer&) = delete;

    // The application's one progress window replaces the stand-in given at construction.
    void setProgressWindow(TfrmProgressBar& window);

    void mmReadAllSettingsClick();
    void mmWriteAllSettingsClick();
    void mmSignaturesAllSettingsClick();
    void HandleCMD87Answer();
    void HandleCMD86Answer();
    void HandleCMD88Answer();
    // The unit refused a page or the signature (answer byte with bit 7 set).
    void HandleCMD87Error();
    void HandleCMD86Error();
    void HandleCMD88Error();
    void Cancel();

    const tl7r::SettingsImage& settingsImage() const { return SettingsImage; }
    int transferPage() const { return TransferPage; }
    Direction running() const { return direction_; }
    // How long a page may stay unanswered at the configured line speed.
    int pageTimeoutMs() const;
    static int PageTimeoutMs(int baudRate);

    Timer& PageTimer() { return *pageTimer_; }
    Timer& SignatureTimer() { return *signatureTimer_; }

private:
    enum class StopReason { Silent, Refused, BadPage, Cancelled };

    bool refuseWhileRunning();
    void begin(Direction direction, const char* caption);
    void sendPage();
    // Moves on past the answered page; false once the transfer is over.
    bool acceptAnswer(Direction direction);
    // Marks an answered page; true when it was the last one and the transfer has finished.
    bool completePage(int page);
    void advanceFrom(int answered);
    void finish();
    void stop(StopReason reason);
    void pageTimedOut();
    void signatureTimedOut();
    std::uint8_t answerAddress() const;

    Parts parts_;
    TfrmProgressBar* progressBar_;
    std::unique_ptr<Timer> pageTimer_;
    std::unique_ptr<Timer> signatureTimer_;
    tl7r::SettingsImage SettingsImage{};
    int TransferPage = 0;
    Direction direction_ = Direction::None;
    // Pages answered in this transfer: a late answer to a repeated request must
    // neither move the transfer back nor make it skip.
    std::bitset<layout::kPageCount> done_;
    int attempts_ = 0;
};

} // namespace tl7r
