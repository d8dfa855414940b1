#include "core/settings/whole_image_transfer.h"

#include "core/protocol/commands.h"
#include "core/settings/crc16.h"
#include "core/settings/settings_file.h"
#include "core/shell/conversions.h"

#include <algorithm>
#include <array>
#include <span>

namespace tl7r {
namespace {

constexpr int kProgressRange = static_cast<int>(layout::kPageCount);
constexpr int kPageBytes = static_cast<int>(layout::kPageSize);
// Line characters of a page exchange, either way: a request or answer with the
// page number alone (':', 4 bytes in hex, CR LF) and one that also carries the page.
constexpr int kShortFrameChars = 1 + 2 * 4 + 2;
constexpr int kPageFrameChars = 1 + 2 * (4 + kPageBytes) + 2;
constexpr int kExchangeChars = kShortFrameChars + kPageFrameChars;
constexpr int kBitsPerChar = 10;
// The speed assumed when the setting holds none: the slowest the unit knows,
// so the wait errs on the long side.
constexpr int kSlowestBaud = 1200;
// The unit runs the CRC over its whole image before it answers.
constexpr int kSignatureTimeoutMs = 5000;

constexpr const char* kReadQuestion = "Прочитать все настройки КРТ?";
constexpr const char* kWriteQuestion = "Записать все настройки в КРТ?";
constexpr const char* kReadCaption = "Чтение настроек КРТ";
constexpr const char* kWriteCaption = "Запись всех настроек в КРТ";
constexpr const char* kReadDone = "Настройки считаны и сохранены в файл.";
constexpr const char* kWriteDone = "Все настройки записаны в КРТ.";
constexpr const char* kAlreadyRunning =
    "Обмен всеми настройками с КРТ уже идет. Дождитесь его окончания.";
constexpr const char* kCannotReadFile = "Не удается прочитать файл с настройками.";
constexpr const char* kSignatureMatches = "Сигнатура совпадает";
constexpr const char* kSignatureDiffers = "Сигнатура не совпадает";
constexpr const char* kSignatureSilent = "КРТ не ответил на запрос сигнатуры всех настроек.";
constexpr const char* kSignatureRefused = "КРТ отказался вычислить сигнатуру всех настроек.";

} // namespace

WholeImageTransfer::WholeImageTransfer(Parts parts)
    : parts_(parts), progressBar_(nullptr), pageTimer_(parts.timers.createTimer()),
      signatureTimer_(parts.timers.createTimer()) {
    pageTimer_->setHandler(parts_.guard.wrap([this] { pageTimedOut(); }));
    signatureTimer_->setInterval(kSignatureTimeoutMs);
    signatureTimer_->setHandler(parts_.guard.wrap([this] { signatureTimedOut(); }));
    setProgressWindow(parts.progressBar);
}

WholeImageTransfer::~WholeImageTransfer() = default;

void WholeImageTransfer::setProgressWindow(TfrmProgressBar& window) {
    progressBar_ = &window;
    window.cancelRequested.connect(parts_.guard.wrap([this, &window] {
        // A window that was replaced no longer speaks for the transfer.
        if (progressBar_ == &window) {
            Cancel();
        }
    }));
}

int WholeImageTransfer::PageTimeoutMs(int baudRate) {
    const int baud = baudRate > 0 ? baudRate : kSlowestBaud;
    const long long lineMs =
        (static_cast<long long>(kExchangeChars) * kBitsPerChar * 1000 + baud - 1) / baud;
    return std::max(kMinimumTimeoutMs, static_cast<int>(lineMs) + kTimeoutMarginMs);
}

int WholeImageTransfer::pageTimeoutMs() const {
    int baud = 0;
    if (!TryStrToInt(parts_.settings.ReadAppSetting(setting::kBaudRate), baud)) {
        baud = kSlowestBaud;
    }
    return PageTimeoutMs(baud);
}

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
    begin(Direction::Read, kReadCaption);
}

void WholeImageTransfer::mmWriteAllSettingsClick() {
    if (refuseWhileRunning() ||
        !parts_.prompts.question(kMessageCaption, kWriteQuestion, PromptIcon::Information)) {
        return;
    }
    TransferPage = 0;
    if (!ReadSettingsBlock(parts_.prompts, parts_.settingsFolder, parts_.requests.unitAddress(), 0,
                           SettingsImage)) {
        return;
    }
    begin(Direction::Write, kWriteCaption);
}

void WholeImageTransfer::begin(Direction direction, const char* caption) {
    direction_ = direction;
    TransferPage = 0;
    attempts_ = 0;
    done_.reset();
    // A request that cannot be laid out leaves nothing running.
    try {
        sendPage();
    } catch (...) {
        direction_ = Direction::None;
        throw;
    }
    auto& window = *progressBar_;
    window.setCaption(caption);
    window.setPosition(0);
    window.setMax(kProgressRange);
    window.setCancelOffered(true);
    window.Show();
    pageTimer_->setInterval(pageTimeoutMs());
    pageTimer_->start();
    // Last: drawing the cursor lets queued answers through.
    parts_.cursor.show();
}

void WholeImageTransfer::sendPage() {
    const auto page = static_cast<std::uint8_t>(TransferPage);
    if (direction_ == Direction::Read) {
        parts_.requests.SendCommandByte(cmd::CMD87, page);
        return;
    }
    std::array<std::uint8_t, 1 + layout::kPageSize> data{};
    data[0] = page;
    const auto from = SettingsImage.begin() + static_cast<std::ptrdiff_t>(layout::kPageSize * page);
    std::copy_n(from, layout::kPageSize, data.begin() + 1);
    parts_.requests.SendCommandData(cmd::CMD86, data.data(), static_cast<int>(data.size()));
}

bool WholeImageTransfer::acceptAnswer(Direction direction) {
    if (direction_ != direction) {
        return false; // nothing of ours in flight: a stray or very late answer
    }
    const int page = parts_.buffers.answerData(0);
    if (page > kLastPage) {
        stop(StopReason::BadPage);
        return false;
    }
    return !done_.test(static_cast<std::size_t>(page));
}

void WholeImageTransfer::HandleCMD87Answer() {
    if (!acceptAnswer(Direction::Read)) {
        return;
    }
    const int page = parts_.buffers.answerData(0);
    const auto* bytes = &parts_.buffers.receive[kAnswerDataIndex + 1];
    std::copy_n(bytes, layout::kPageSize,
                SettingsImage.begin() + static_cast<std::ptrdiff_t>(layout::kPageSize) * page);
    if (!completePage(page)) {
        return;
    }
    const bool saved = WriteWholeSettingsFile(parts_.prompts, parts_.settingsFolder,
                                              answerAddress(), SettingsImage);
    parts_.cursor.restore();
    if (saved) {
        parts_.prompts.message(kMessageCaption, kReadDone, PromptIcon::Information);
    }
}

void WholeImageTransfer::HandleCMD86Answer() {
    if (!acceptAnswer(Direction::Write)) {
        return;
    }
    // The unit has started taking pages; from here the bar alone shows progress.
    parts_.cursor.restore();
    if (!completePage(parts_.buffers.answerData(0))) {
        return;
    }
    parts_.cursor.restore();
    parts_.prompts.message(kMessageCaption, kWriteDone, PromptIcon::Information);
}

bool WholeImageTransfer::completePage(int page) {
    done_.set(static_cast<std::size_t>(page));
    progressBar_->setPosition(page);
    if (page < kLastPage) {
        advanceFrom(page);
        return false;
    }
    finish();
    return true;
}

void WholeImageTransfer::advanceFrom(int answered) {
    // The last page is never done while the transfer runs, so this stops there at the latest.
    int next = answered + 1;
    while (done_.test(static_cast<std::size_t>(next))) {
        ++next;
    }
    TransferPage = next;
    attempts_ = 0;
    pageTimer_->start();
    sendPage();
}

void WholeImageTransfer::finish() {
    pageTimer_->stop();
    direction_ = Direction::None;
    progressBar_->setCancelOffered(false);
    progressBar_->Hide();
}

void WholeImageTransfer::stop(StopReason reason) {
    const Direction direction = direction_;
    if (direction == Direction::None) {
        return;
    }
    finish();
    parts_.cursor.restore();
    const char* why = "";
    switch (reason) {
    case StopReason::Silent:
        why = "КРТ не отвечает.";
        break;
    case StopReason::Refused:
        why = "КРТ ответил ошибкой.";
        break;
    case StopReason::BadPage:
        why = "КРТ ответил неверным номером страницы.";
        break;
    case StopReason::Cancelled:
        why = "Отменено пользователем.";
        break;
    }
    const std::string page = std::to_string(TransferPage);
    const std::string text = direction == Direction::Read
                                 ? "Чтение настроек КРТ остановлено на странице " + page + ". " +
                                       why + " Файл с настройками не изменен."
                                 : "Запись настроек в КРТ остановлена на странице " + page + ". " +
                                       why + " В КРТ записана только часть настроек.";
    parts_.prompts.message(kMessageCaption, text, PromptIcon::Error);
}

void WholeImageTransfer::pageTimedOut() {
    if (direction_ == Direction::None) {
        pageTimer_->stop();
        return;
    }
    if (attempts_ >= kRetries) {
        stop(StopReason::Silent);
        return;
    }
    ++attempts_;
    // Half a frame left on the line would otherwise be taken for part of the next answer.
    parts_.port.purge();
    pageTimer_->start();
    sendPage();
}

void WholeImageTransfer::HandleCMD87Error() {
    if (direction_ == Direction::Read) {
        stop(StopReason::Refused);
    }
}

void WholeImageTransfer::HandleCMD86Error() {
    if (direction_ == Direction::Write) {
        stop(StopReason::Refused);
    }
}

void WholeImageTransfer::Cancel() {
    stop(StopReason::Cancelled);
}

void WholeImageTransfer::mmSignaturesAllSettingsClick() {
    // The comparison reads the file into the image a running write is sending.
    if (refuseWhileRunning()) {
        return;
    }
    parts_.cursor.show();
    try {
        parts_.requests.SendCommand(cmd::CMD88);
    } catch (...) {
        parts_.cursor.restore();
        throw;
    }
    signatureTimer_->start();
}

void WholeImageTransfer::HandleCMD88Answer() {
    signatureTimer_->stop();
    parts_.cursor.restore();
    const std::uint16_t unitSignature = static_cast<std::uint16_t>(
        parts_.buffers.answerData(0) << 8 | parts_.buffers.answerData(1));
    // A late answer during a transfer must not overwrite the image in flight.
    tl7r::SettingsImage fromFile{};
    if (!ReadSettingsBlock(parts_.prompts, parts_.settingsFolder, answerAddress(), 0, fromFile)) {
        parts_.prompts.message(kMessageCaption, kCannotReadFile, PromptIcon::Error);
        return;
    }
    if (direction_ == Direction::None) {
        SettingsImage = fromFile;
    }
    if (CalcCrc16(fromFile) == unitSignature) {
        parts_.prompts.message(kMessageCaption, kSignatureMatches, PromptIcon::Information);
    } else {
        parts_.prompts.message(kMessageCaption, kSignatureDiffers, PromptIcon::Error);
    }
}

void WholeImageTransfer::HandleCMD88Error() {
    if (!signatureTimer_->isActive()) {
        return;
    }
    signatureTimer_->stop();
    parts_.cursor.restore();
    parts_.prompts.message(kMessageCaption, kSignatureRefused, PromptIcon::Error);
}

void WholeImageTransfer::signatureTimedOut() {
    signatureTimer_->stop();
    parts_.cursor.restore();
    parts_.prompts.message(kMessageCaption, kSignatureSilent, PromptIcon::Error);
}

std::uint8_t WholeImageTransfer::answerAddress() const {
    return parts_.buffers.receive[kAnswerAddressIndex];
}

} // namespace tl7r
