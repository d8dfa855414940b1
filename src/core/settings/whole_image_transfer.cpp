#include "core/settings/whole_image_transfer.h"

#include "core/protocol/commands.h"
#include "core/protocol/interrupted_write.h"
#include "core/settings/crc16.h"
#include "core/settings/settings_file.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <span>
#include <utility>

namespace tl7r {
namespace {

constexpr int kProgressRange = static_cast<int>(layout::kPageCount);
// A read answer carries the page number in its first byte and then the page itself: 1 + 128 = 129
// bytes.
constexpr std::size_t kPageAnswerData = 1 + layout::kPageSize;
constexpr std::size_t kSignatureBytes = 2;

constexpr const char* kReadQuestion = "Прочитать все настройки КРТ?";
constexpr const char* kReadCaption = "Чтение настроек КРТ";
constexpr const char* kWriteCaption = "Запись всех настроек в КРТ";
constexpr const char* kSignatureWhat = "Сигнатура всех настроек КРТ";
constexpr const char* kReadRunning = "Идёт чтение настроек из КРТ.";
constexpr const char* kWriteRunning = "Идёт запись настроек в КРТ.";
constexpr const char* kWriteWhat = "Запись настроек в КРТ";
constexpr const char* kReadDone = "Настройки считаны и сохранены в файл.";
constexpr const char* kAlreadyRunning =
    "Обмен всеми настройками с КРТ уже идет. Дождитесь его окончания.";
constexpr const char* kCannotReadFile = "Не удается прочитать файл с настройками.";
constexpr const char* kSignatureMatches = "Сигнатура совпадает";
constexpr const char* kSignatureDiffers = "Сигнатура не совпадает";

} // namespace

std::vector<std::size_t> WholeImageTransfer::AllPages() {
    std::vector<std::size_t> pages(layout::kPageCount);
    std::iota(pages.begin(), pages.end(), std::size_t{0});
    return pages;
}

WholeImageTransfer::WholeImageTransfer(Parts parts)
    : parts_(parts), progressBar_(&parts.progressBar) {
    progressBar_->cancelRequested.connect(parts_.guard.wrap([this] { Cancel(); }));
}

WholeImageTransfer::~WholeImageTransfer() {
    // Callbacks of an exchange still queued point at this object; the windows it would
    // update may be gone already.
    direction_ = Direction::None;
    if (exchange_ != 0) {
        parts_.engine.cancel(exchange_);
    }
}

// True means the caller must give up. Both menu commands test this before their question, so a
// user is not asked about a transfer that could not start.
bool WholeImageTransfer::refuseWhileRunning() {
    if (direction_ == Direction::None) {
        return false;
    }
    parts_.prompts.message(kMessageCaption, kAlreadyRunning, PromptIcon::Information);
    return true;
}

void WholeImageTransfer::mmReadAllSettingsClick() {
    if (refuseWhileRunning() ||
        !parts_.prompts.question(kMessageCaption, kReadQuestion, PromptIcon::Information)) {
        return;
    }
    // A page that never arrives must not keep an older image's bytes.
    SettingsImage.fill(0);
    readDone_ = [this](std::uint8_t address, const tl7r::SettingsImage&) {
        tellSaved(WriteWholeSettingsFile(PathFromUtf8(parts_.settingsFolder), address,
                                         SettingsImage, parts_.clock.now()));
    };
    begin(Direction::Read, kReadCaption, AllPages());
}

bool WholeImageTransfer::ReadUnitImageInto(const std::filesystem::path& file) {
    if (refuseWhileRunning()) {
        return false;
    }
    SettingsImage.fill(0);
    readDone_ = [this, file](std::uint8_t, const tl7r::SettingsImage&) {
        tellSaved(WriteWholeSettingsFile(file, SettingsImage, parts_.clock.now()));
    };
    begin(Direction::Read, kReadCaption, AllPages());
    return true;
}

// Started from an answered question rather than a menu: told without a modal box.
bool WholeImageTransfer::busyTold() {
    if (direction_ == Direction::None) {
        return false;
    }
    parts_.prompts.inform(kMessageCaption, kAlreadyRunning, PromptIcon::Information);
    return true;
}

bool WholeImageTransfer::ReadUnitImage(ImageRead done) {
    if (busyTold()) {
        return false;
    }
    SettingsImage.fill(0);
    readDone_ = std::move(done);
    begin(Direction::Read, kReadCaption, AllPages());
    return true;
}

bool WholeImageTransfer::WritePages(const tl7r::SettingsImage& image,
                                    std::vector<std::size_t> pages, std::function<void()> done) {
    if (busyTold()) {
        return false;
    }
    // The list is put into the form begin() needs: pages outside the image dropped, the rest
    // ascending and without repeats. For example {5, 300, 2, 5} becomes {2, 5}.
    std::erase_if(pages, [](std::size_t page) { return page >= layout::kPageCount; });
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    // With no page left there is nothing to send, and begin() takes the front of the list, so it
    // must not get an empty one. This counts as success: the callback is called at once and
    // SettingsImage keeps its contents.
    if (pages.empty()) {
        if (done) {
            done();
        }
        return true;
    }
    // The pages are sent from this copy, so the caller's image need not outlive the call.
    SettingsImage = image;
    writeDone_ = std::move(done);
    begin(Direction::Write, kWriteCaption, std::move(pages));
    return true;
}

void WholeImageTransfer::mmWriteAllSettingsClick() {
    if (refuseWhileRunning() ||
        !parts_.prompts.question(kMessageCaption, kWriteQuestion, PromptIcon::Information)) {
        return;
    }
    TransferPage = 0;
    if (!loadImage(parts_.unitAddress.byte(), SettingsImage)) {
        return;
    }
    writeAll();
}

void WholeImageTransfer::WriteWholeImage(const tl7r::SettingsImage& image) {
    if (refuseWhileRunning() ||
        !parts_.prompts.question(kMessageCaption, kWriteQuestion, PromptIcon::Information)) {
        return;
    }
    TransferPage = 0;
    SettingsImage = image;
    writeAll();
}

void WholeImageTransfer::writeAll() {
    writeDone_ = [this] {
        parts_.prompts.inform(kMessageCaption, kWriteDone, PromptIcon::Information);
    };
    begin(Direction::Write, kWriteCaption, AllPages());
}

// Every failure is told: one the file functions do not word gets the general text.
bool WholeImageTransfer::loadImage(std::uint8_t address, tl7r::SettingsImage& image) {
    // A missing file is made with the default image and counts as a success, so a write then sends
    // the defaults and a signature check compares against them. The user gets the missing-file
    // notice either way.
    const SettingsFileResult read =
        ReadWholeSettingsFile(PathFromUtf8(parts_.settingsFolder), address, image);
    if (InformSettingsFileResult(parts_.prompts, read)) {
        return true;
    }
    if (SettingsFileMessage(read).empty()) {
        parts_.prompts.inform(kMessageCaption, kCannotReadFile, PromptIcon::Error);
    }
    return false;
}

void WholeImageTransfer::begin(Direction direction, const char* caption,
                               std::vector<std::size_t> pages) {
    // Every page goes to the unit the transfer began with, whatever the address pick-up
    // hears meanwhile: one image, one unit. A bad address fails here, before anything shows.
    address_ = parts_.unitAddress.byte();
    direction_ = direction;
    pages_ = std::move(pages);
    // Counts the pages already answered, and is at the same time the index of the page in flight.
    // With pages {3, 7} page 3 goes out at next_ = 0, page 7 at next_ = 1, and next_ = 2 ends the
    // transfer.
    next_ = 0;
    TransferPage = static_cast<int>(pages_.front());
    auto& window = *progressBar_;
    window.setCaption(caption);
    window.setPosition(0);
    window.setMax(pages_.size() == layout::kPageCount ? kProgressRange
                                                      : static_cast<int>(pages_.size()));
    window.setCancelOffered(true);
    window.setCountShown(true);
    timeLeft_.start(parts_.clock.now());
    window.setCountText(timeLeft_.text(0, window.max(), parts_.clock.now()));
    window.Show();
    // A read keeps this cursor until its last page; a write gives it back at the first answer. The
    // early exits, stop() and Interrupt(), restore it themselves.
    parts_.cursor.show();
    sendPage();
}

void WholeImageTransfer::sendPage() {
    const auto page = static_cast<std::uint8_t>(TransferPage);
    ExchangeRequest request;
    request.address = address_;
    request.data.push_back(page);
    // An answer naming another page is not taken for this one, so its bytes cannot land at the
    // wrong place in the image.
    request.matches = [page](const Answer& answer) { return answer.data[0] == page; };
    request.onStop = [this](const ExchangeStop& stop) {
        // Cleared before stop() runs, as the exchange is over and its id must not be cancelled
        // later.
        exchange_ = 0;
        this->stop(stop.reason);
    };
    if (direction_ == Direction::Read) {
        request.command = cmd::CMD87;
        request.minAnswerData = kPageAnswerData;
        request.what = kReadCaption;
        request.onAnswer = [this](const Answer& answer) { HandleCMD87Answer(answer); };
    } else {
        request.command = cmd::CMD86;
        request.minAnswerData = 1;
        request.what = kWriteCaption;
        // The page's slice of the image: page 2 is bytes 256 to 383. With the page number in
        // front, a write request carries 129 data bytes.
        const auto from =
            SettingsImage.begin() + static_cast<std::ptrdiff_t>(layout::kPageSize * page);
        request.data.insert(request.data.end(), from,
                            from + static_cast<std::ptrdiff_t>(layout::kPageSize));
        request.onAnswer = [this](const Answer& answer) { HandleCMD86Answer(answer); };
    }
    exchange_ = parts_.engine.submit(std::move(request));
}

// Only the exchange of the page in flight calls these, with an answer that names that
// page and carries all its bytes.
void WholeImageTransfer::HandleCMD87Answer(const Answer& answer) {
    exchange_ = 0;
    const int page = answer.data[0];
    // Skips the page number byte and puts the 128 bytes at the page's own offset, so the buffer is
    // laid out like the settings file.
    std::copy_n(answer.data.begin() + 1, layout::kPageSize,
                SettingsImage.begin() + static_cast<std::ptrdiff_t>(layout::kPageSize) * page);
    pageDone();
    if (next_ < pages_.size()) {
        TransferPage = static_cast<int>(pages_[next_]);
        sendPage();
        return;
    }
    finish();
    parts_.cursor.restore();
    // The callback is taken out of the member, and the transfer already ended by finish(), before
    // it is called. It may therefore start another transfer and store a new callback without
    // losing it.
    if (auto done = std::exchange(readDone_, nullptr)) {
        done(answer.address, SettingsImage);
    }
}

void WholeImageTransfer::tellSaved(const SettingsFileResult& saved) {
    // A file reached through a link is named in the one box below, not in a box of its own.
    SettingsFileResult told = saved;
    if (saved.ok()) {
        told.written.clear();
    }
    if (InformSettingsFileResult(parts_.prompts, told)) {
        // The engineer must be able to find the copy, and tell it from another unit's.
        std::string text = std::string(kReadDone) + "\n" + Utf8OfPath(saved.file);
        if (const std::string link = SettingsFileWrittenText(saved); !link.empty()) {
            text += "\n" + link;
        }
        parts_.prompts.inform(kMessageCaption, text, PromptIcon::Information);
    }
}

void WholeImageTransfer::HandleCMD86Answer(const Answer&) {
    exchange_ = 0;
    // The unit has started taking pages; from here the bar alone shows progress.
    parts_.cursor.restore();
    pageDone();
    if (next_ < pages_.size()) {
        TransferPage = static_cast<int>(pages_[next_]);
        sendPage();
        return;
    }
    finish();
    // Taken out before the call for the same reason as in a read: the callback may begin the next
    // transfer.
    if (auto done = std::exchange(writeDone_, nullptr)) {
        done();
    }
}

// Pages done, as "N из 220" counts.
void WholeImageTransfer::pageDone() {
    // The count goes up first, because the bar's position and the time-left text, which reads that
    // position back, must both include the page just answered.
    progressBar_->setPosition(static_cast<int>(++next_));
    progressBar_->setCountText(
        timeLeft_.text(progressBar_->position(), progressBar_->max(), parts_.clock.now()));
}

// Ends the transfer and hides the window, but leaves exchange_, the callbacks and the cursor to
// the caller. TransferPage also survives, which lets stop() name the page after this call.
void WholeImageTransfer::finish() {
    direction_ = Direction::None;
    pages_.clear();
    progressBar_->setCancelOffered(false);
    progressBar_->setCountShown(false);
    progressBar_->setCountText({});
    progressBar_->Hide();
}

void WholeImageTransfer::stop(StopReason reason) {
    // Kept aside because finish() resets the member, and the message below still depends on it.
    const Direction direction = direction_;
    // Reached when the destructor or Interrupt() has already ended the transfer and the cancelled
    // exchange reports its stop. Nothing is left to undo or tell.
    if (direction == Direction::None) {
        return;
    }
    finish();
    readDone_ = nullptr;
    writeDone_ = nullptr;
    parts_.cursor.restore();
    // This test comes after the clean-up, so the window, callbacks and cursor are put right even
    // when no message is shown.
    if (reason == StopReason::NotSent) {
        return; // the user chose to leave the unit in its loader
    }
    const std::string why = StopReasonText(reason) + ".";
    const std::string page = std::to_string(TransferPage);
    const std::string text = direction == Direction::Read
                                 ? "Чтение настроек КРТ остановлено на странице " + page + ". " +
                                       why + " Файл с настройками не изменен."
                                 : "Запись настроек в КРТ остановлена на странице " + page + ". " +
                                       why + " В КРТ записана только часть настроек.";
    parts_.prompts.inform(kMessageCaption, text, PromptIcon::Error);
}

void WholeImageTransfer::Cancel() {
    // Cancelling the exchange leads to stop() through its onStop handler. With no exchange in
    // flight stop() is called directly, and it does nothing if no transfer is running.
    if (exchange_ != 0) {
        parts_.engine.cancel(exchange_);
    } else {
        stop(StopReason::Cancelled);
    }
}

// Empty when idle. A signature check leaves direction_ alone, so it does not count as running
// here.
std::string WholeImageTransfer::RunningText() const {
    switch (direction_) {
    case Direction::Read:
        return kReadRunning;
    case Direction::Write:
        return kWriteRunning;
    case Direction::None:
        break;
    }
    return {};
}

// Ends a transfer without any message of its own. An interrupted write returns text on how far it
// got, for the caller to show; a read, or no transfer at all, returns an empty string.
std::string WholeImageTransfer::Interrupt() {
    if (direction_ == Direction::None) {
        return {};
    }
    const bool writing = direction_ == Direction::Write;
    // The state of the exchange and the text are taken before finish(), which clears the page list
    // that the text is built from.
    const bool nextOnLine = exchange_ != 0 && parts_.engine.onLine(exchange_);
    const std::string left =
        writing ? InterruptedWriteText(kWriteWhat, pages_, next_, nextOnLine) : std::string();
    finish();
    readDone_ = nullptr;
    writeDone_ = nullptr;
    parts_.cursor.restore();
    // Its stop finds the transfer over already and says nothing.
    if (const ExchangeEngine::Id exchange = std::exchange(exchange_, 0); exchange != 0) {
        parts_.engine.cancel(exchange);
    }
    return left;
}

void WholeImageTransfer::mmSignaturesAllSettingsClick() {
    // The comparison reads the file into the image a running write is sending.
    if (refuseWhileRunning()) {
        return;
    }
    // The value is not used: the call is here so that a bad address fails before the cursor
    // changes or anything is sent.
    parts_.unitAddress.byte();
    parts_.cursor.show();
    ExchangeRequest request;
    request.command = cmd::CMD88;
    request.minAnswerData = kSignatureBytes;
    request.timeoutMs = kSignatureTimeoutMs;
    request.what = kSignatureWhat;
    request.onAnswer = [this](const Answer& answer) { HandleCMD88Answer(answer); };
    request.onStop = [this](const ExchangeStop& stop) {
        parts_.cursor.restore();
        if (stop.reason != StopReason::NotSent) {
            parts_.engine.report(stop, kSignatureWhat);
        }
    };
    parts_.engine.submit(std::move(request));
}

void WholeImageTransfer::HandleCMD88Answer(const Answer& answer) {
    parts_.cursor.restore();
    // The high byte comes first: answer bytes 0x12 and 0x34 give 0x1234.
    const auto unitSignature = static_cast<std::uint16_t>(answer.data[0] << 8 | answer.data[1]);
    // Read into a local image, since a transfer may have started while the answer was awaited and
    // SettingsImage would then be in use.
    tl7r::SettingsImage fromFile{};
    if (!loadImage(answer.address, fromFile)) {
        return;
    }
    if (direction_ == Direction::None) {
        SettingsImage = fromFile;
    }
    // The checksum covers the whole 28160-byte image, so one differing byte anywhere, the region
    // not edited on the PC included, is reported as a difference.
    if (CalcCrc16(fromFile) == unitSignature) {
        parts_.prompts.inform(kMessageCaption, kSignatureMatches, PromptIcon::Information);
    } else {
        parts_.prompts.inform(kMessageCaption, kSignatureDiffers, PromptIcon::Error);
        // Listeners get the address of the unit that answered, the same one whose file was
        // compared.
        signatureDiffered.notify(answer.address);
    }
}

} // namespace tl7r
