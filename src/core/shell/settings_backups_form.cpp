/*
 * Lists a unit's current settings file together with its backup copies, and shows which of them
 * match what the unit holds. The list is rebuilt for an address, then every row is compared with
 * the last signature the unit gave; without one the rows stay unchecked. A check asks the unit for
 * that signature asynchronously, and a change of address drops both the signature and a request
 * still under way. Comparing, restoring and writing to the unit first verify the chosen file on
 * disk, and the last two act only after the user's yes.
 */
#include "core/shell/settings_backups_form.h"

#include "core/platform/file_paths.h"
#include "core/protocol/commands.h"
#include "core/settings/crc16.h"
#include "core/settings/settings_backup.h"
#include "core/settings/settings_file.h"

#include <cstdio>
#include <system_error>
#include <utility>

namespace tl7r {
namespace {

namespace fs = std::filesystem;

// The answer handler reads data[0] and data[1], so the request asks for at least this many bytes.
constexpr std::size_t kSignatureBytes = 2;

constexpr const char* kNoAddress = "Адрес БО не задан: список копий не составлен.";
constexpr const char* kChecking = "Идёт сверка с КРТ…";
constexpr const char* kNothingMatches = "ни один файл не совпадает с КРТ.";
constexpr const char* kNoFile = "файла нет";

std::string twoDigits(int value) {
    char text[8]{};
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

std::string clockText(const LocalDateTime& time) {
    return twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" + twoDigits(time.second);
}

// An empty size means it could not be read; that shows as "?" rather than as 0 bytes.
std::string sizeText(std::optional<std::uintmax_t> size) {
    return size ? std::to_string(*size) + " байт" : std::string("?");
}

const char* matchText(BackupMatch match) {
    switch (match) {
    case BackupMatch::Matches:
        return "совпадает с КРТ";
    case BackupMatch::Differs:
        return "не совпадает";
    case BackupMatch::Unreadable:
        return "не читается";
    case BackupMatch::NotChecked:
        break;
    }
    return "";
}

} // namespace

// A failed read is told apart from a mismatch: the CRC is taken only over an image that was read
// whole.
BackupMatch MatchUnitSignature(const fs::path& file, std::uint16_t unitSignature) {
    SettingsImage image{};
    if (!ReadWholeSettingsFile(file, image)) {
        return BackupMatch::Unreadable;
    }
    return CalcCrc16(image) == unitSignature ? BackupMatch::Matches : BackupMatch::Differs;
}

// Gives "05.03.2024 14:07:09", and with sequence 2 "05.03.2024 14:07:09 (2)", which tells apart
// copies made within the same second. A sequence of 1 or less adds nothing.
std::string BackupTimeText(const LocalDateTime& time, int sequence) {
    char text[40]{};
    std::snprintf(text, sizeof text, "%02d.%02d.%04d ", time.day % 100, time.month % 100,
                  time.year % 10000);
    std::string result = text + clockText(time);
    if (sequence > 1) {
        result += " (" + std::to_string(sequence) + ")";
    }
    return result;
}

TfrmSettingsBackups::TfrmSettingsBackups(Parts parts)
    : FormModel("TfrmSettingsBackups", kCaption), parts_(parts) {}

TfrmSettingsBackups::~TfrmSettingsBackups() {
    // The request's callbacks capture this form, so it must not outlive it. The id is cleared
    // before the cancel, so a stop callback run from there finds no check in progress.
    if (const ExchangeEngine::Id exchange = std::exchange(checking_, 0); exchange != 0) {
        parts_.transfer.exchanges().cancel(exchange);
    }
}

void TfrmSettingsBackups::MMSettingsBackupsClick() {
    // A status bar without a number is told as for every command, and nothing opens.
    parts_.unitAddress.byte();
    // The unit may have been written to since: what it said then is not shown as what it holds.
    unitSignature_.reset();
    Refresh();
    Show();
}

void TfrmSettingsBackups::Refresh() {
    // Only the low byte of the number counts: 300 lists the files of address 44, the one its
    // requests go out to. Without a number the list is emptied.
    const std::optional<int> number = parts_.unitAddress.number();
    list(number ? std::optional<std::uint8_t>(
                      static_cast<std::uint8_t>(static_cast<unsigned>(*number) & 0xFFU))
                : std::nullopt);
}

void TfrmSettingsBackups::list(std::optional<std::uint8_t> address) {
    // The selection is remembered by path, since row numbers shift when a copy is added or
    // removed. It is taken before rows_ is cleared, because selectedFile points into rows_.
    const std::string chosen = selectedFile() != nullptr ? Utf8OfPath(selectedFile()->path) : "";
    if (address != address_) {
        // Another unit's signature says nothing of this unit's files.
        unitSignature_.reset();
        if (const ExchangeEngine::Id exchange = std::exchange(checking_, 0); exchange != 0) {
            parts_.transfer.exchanges().cancel(exchange);
        }
    }
    address_ = address;
    rows_.clear();
    selected_ = -1;
    if (address_) {
        const fs::path file = SettingsFileName(PathFromUtf8(parts_.settingsFolder), *address_);
        // Row 0 is the current settings file even when it does not exist, and the copies follow
        // it; summary relies on this when it counts them. The "no file" text stays as the size
        // unless the file is found below.
        Row current{file, true, kCurrentFile, kNoFile, Utf8OfPath(file.filename()), {}, {}};
        // With an error code these calls do not throw: a failed exists leaves the row as "no
        // file", and a failed file_size shows "?".
        std::error_code error;
        if (fs::exists(file, error)) {
            const std::uintmax_t size = fs::file_size(file, error);
            current.size = sizeText(error ? std::nullopt : std::optional<std::uintmax_t>(size));
        }
        rows_.push_back(std::move(current));
        for (const SettingsBackupCopy& copy : ListSettingsBackups(file)) {
            rows_.push_back({copy.path,
                             false,
                             BackupTimeText(copy.time, copy.sequence),
                             sizeText(copy.size),
                             Utf8OfPath(copy.path.filename()),
                             {},
                             {}});
        }
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (!chosen.empty() && Utf8OfPath(rows_[i].path) == chosen) {
                selected_ = static_cast<int>(i);
            }
        }
    }
    // Also notifies the view, so it runs for an empty list too.
    mark();
}

// Every row against the signature in hand, read again from the disk as it is now.
void TfrmSettingsBackups::mark() {
    for (Row& row : rows_) {
        // Without a signature no file is read, and any earlier verdict is wiped.
        row.match = unitSignature_ ? MatchUnitSignature(row.path, *unitSignature_)
                                   : BackupMatch::NotChecked;
        row.matchText = matchText(row.match);
    }
    changed.notify();
}

void TfrmSettingsBackups::selectRow(int row) {
    // Any row outside the list becomes -1, no selection. Choosing the same row again notifies
    // nobody, so a view that answers a change by setting its row does not loop.
    const int selected = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
    if (selected != selected_) {
        selected_ = selected;
        changed.notify();
    }
}

// The pointer goes into rows_ and is good only until the list is next rebuilt. Callers that wait
// for the user's answer copy the row instead.
const TfrmSettingsBackups::Row* TfrmSettingsBackups::selectedFile() const {
    return selected_ >= 0 && selected_ < static_cast<int>(rows_.size())
               ? &rows_[static_cast<std::size_t>(selected_)]
               : nullptr;
}

std::string TfrmSettingsBackups::summary() const {
    if (!address_) {
        return kNoAddress;
    }
    std::string text = "Адрес БО " + std::to_string(*address_) + ". Резервных копий: " +
                       std::to_string(rows_.empty() ? 0 : rows_.size() - 1) +
                       " (хранятся последние " + std::to_string(kKeptSettingsBackups) + "), " +
                       Utf8OfPath(SettingsBackupFolder(
                           SettingsFileName(PathFromUtf8(parts_.settingsFolder), *address_))) +
                       ".";
    if (checking()) {
        return text + "\n" + kChecking;
    }
    if (!unitSignature_) {
        return text;
    }
    char signature[8]{};
    // Padded to four hexadecimal digits: 0x0A3F shows as 0A3F.
    std::snprintf(signature, sizeof signature, "%04X", *unitSignature_);
    text += "\nСигнатура КРТ " + std::string(signature) + " (сверено в " + checkedAt_ + "): ";
    std::string matching;
    // Several rows may match, since copies can hold the same image; they are joined with commas.
    for (const Row& row : rows_) {
        if (row.match == BackupMatch::Matches) {
            matching +=
                (matching.empty() ? "" : ", ") +
                (row.current ? std::string("текущий файл настроек") : "копия от " + row.time);
        }
    }
    return text + (matching.empty() ? std::string(kNothingMatches) : "совпадает " + matching + ".");
}

void TfrmSettingsBackups::btnCheckClick() {
    // checking_ holds a single request id, so a second click during a check is ignored.
    if (!address_ || checking()) {
        return;
    }
    // Pages going in meanwhile would make the unit's signature that of half an image.
    if (const std::string running = parts_.transfer.RunningText(); !running.empty()) {
        parts_.prompts.inform(kMessageCaption, running + " Дождитесь его окончания.",
                              PromptIcon::Information);
        return;
    }
    // Kept by value for the callback: address_ may be another unit's by the time the answer comes.
    const std::uint8_t address = *address_;
    ExchangeRequest request;
    request.command = cmd::CMD88;
    request.address = address;
    request.minAnswerData = kSignatureBytes;
    request.timeoutMs = WholeImageTransfer::kSignatureTimeoutMs;
    request.what = kCheckWhat;
    request.onAnswer = [this, address](const Answer& answer) {
        checking_ = 0;
        // The high byte comes first: 0x12, 0x34 gives 0x1234.
        signatureCame(address, static_cast<std::uint16_t>(answer.data[0] << 8 | answer.data[1]));
    };
    Exchanges& engine = parts_.transfer.exchanges();
    // engine is itself a reference, so the capture refers to the exchanges object and not to a
    // local that ends with this method.
    request.onStop = [this, &engine](const ExchangeStop& stop) {
        // Cleared before the notification, or summary would still say that a check is running.
        checking_ = 0;
        changed.notify();
        if (stop.reason != StopReason::NotSent && stop.reason != StopReason::Cancelled) {
            engine.report(stop, kCheckWhat);
        }
    };
    checking_ = engine.submit(std::move(request));
    changed.notify();
}

void TfrmSettingsBackups::signatureCame(std::uint8_t address, std::uint16_t signature) {
    if (address_ != address) {
        return; // the list has moved on to another unit
    }
    unitSignature_ = signature;
    checkedAt_ = clockText(parts_.clock.now());
    mark();
}

// On a missing file the list is rebuilt, which leaves row dangling if it refers into rows_. After
// false the caller must not touch its row again.
bool TfrmSettingsBackups::chosenIsWhole(const Row& row) {
    const SettingsFileResult whole = CheckWholeSettingsFile(row.path);
    if (whole) {
        return true;
    }
    parts_.prompts.inform(kMessageCaption, ChosenSettingsFileMessage(whole), PromptIcon::Error);
    if (whole.failure == SettingsFileFailure::Missing) {
        Refresh();
    }
    return false;
}

void TfrmSettingsBackups::btnCompareClick() {
    const Row* row = selectedFile();
    if (row == nullptr || !address_ || !chosenIsWhole(*row)) {
        return;
    }
    // row is still valid here, because chosenIsWhole rebuilds the list only when it returns false.
    compareRequested.notify(*address_, Utf8OfPath(row->path));
}

void TfrmSettingsBackups::btnRestoreClick() {
    if (!canRestore() || !address_) {
        return;
    }
    // Copied, not pointed to: the list may be rebuilt before the user answers. The dereference
    // relies on canRestore being true only with a row selected.
    const Row row = *selectedFile();
    if (!chosenIsWhole(row)) {
        return;
    }
    // The file of the unit the list was of when asked, whatever the status bar says by the answer.
    const fs::path file = SettingsFileName(PathFromUtf8(parts_.settingsFolder), *address_);
    const std::string question = "Восстановить файл настроек " + Utf8OfPath(file.filename()) +
                                 " из резервной копии от " + row.time +
                                 "?\nНынешний файл будет сохранён в резервную копию.";
    parts_.prompts.ask(kMessageCaption, question, PromptIcon::Information,
                       parts_.guard.wrapAnswer([this, file, row](bool yes) {
                           if (yes) {
                               restore(file, row);
                           }
                       }));
}

void TfrmSettingsBackups::restore(const fs::path& file, const Row& copy) {
    const SettingsFileResult restored = RestoreSettingsFile(file, copy.path, parts_.clock.now());
    // Done whatever the result, so the list shows the files as they now are. copy survives this,
    // being the row held by the answer callback and not an element of rows_.
    Refresh();
    // The file named in the result tells which side failed: the chosen copy is handled here,
    // anything else by InformSettingsFileResult below.
    if (!restored && restored.file == copy.path) {
        // Refused unread: the copy changed or went since it was chosen.
        parts_.prompts.inform(kMessageCaption, ChosenSettingsFileMessage(restored),
                              PromptIcon::Error);
        return;
    }
    if (!InformSettingsFileResult(parts_.prompts, restored)) {
        return;
    }
    std::string text = "Файл настроек " + Utf8OfPath(file) +
                       " восстановлен из резервной копии от " + copy.time + ".";
    if (!restored.backup.empty()) {
        text += "\nПрежний файл сохранён: " + Utf8OfPath(restored.backup);
    }
    parts_.prompts.inform(kMessageCaption, text, PromptIcon::Information);
}

void TfrmSettingsBackups::btnWriteToUnitClick() {
    if (!canWriteToUnit() || !address_) {
        return;
    }
    const Row row = *selectedFile();
    // Checked before the question, so the user is not asked about a file that cannot be written;
    // it is read again after the yes, as it may change in between.
    if (!chosenIsWhole(row)) {
        return;
    }
    parts_.prompts.ask(
        kMessageCaption, WholeImageTransfer::kWriteQuestion, PromptIcon::Information,
        parts_.guard.wrapAnswer([this, row, address = *address_](bool yes) {
            if (!yes) {
                return;
            }
            // The pages go to the status-bar address: it must still be the unit of this copy.
            if (parts_.unitAddress.byte() != address) {
                parts_.prompts.inform(kMessageCaption,
                                      "Адрес БО изменился: копия адреса " +
                                          std::to_string(address) + " в КРТ не записана.",
                                      PromptIcon::Error);
                return;
            }
            // What goes out is the copy as it is once the user said yes.
            SettingsImage image{};
            if (const SettingsFileResult read = ReadWholeSettingsFile(row.path, image); !read) {
                parts_.prompts.inform(kMessageCaption, ChosenSettingsFileMessage(read),
                                      PromptIcon::Error);
                return;
            }
            parts_.transfer.WritePages(image, WholeImageTransfer::AllPages(), [this] {
                // The unit holds something else now; only it can say what.
                unitSignature_.reset();
                // With the signature gone every row returns to unchecked, until the user runs a
                // new check.
                mark();
                parts_.prompts.inform(kMessageCaption, WholeImageTransfer::kWriteDone,
                                      PromptIcon::Information);
            });
        }));
}

} // namespace tl7r
