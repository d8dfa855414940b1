/*
 * Holds the view of a line log as a list of row numbers that pass the filters, and makes the text
 * for copying and saving. The numbers count from the log's last clear, so they stay right when old
 * rows go; subtracting firstId() gives the present index. catchUp() brings the list in line with
 * the log and has to run after the log changed, before a shown row is looked up by logIndex().
 */
#include "core/protocol/line_log_pane.h"

#include "core/foundation/handler_guard.h"
#include "core/platform/file_paths.h"
#include "core/platform/whole_writes.h"
#include "core/protocol/commands.h"

#include <filesystem>
#include <span>

namespace tl7r {
namespace {

std::string proposedName(const LineLog& log) {
    std::string stamp = log.size() == 0 ? std::string("") : LineDateTimeText(log.row(0).timeMs);
    // Windows file names cannot hold a colon. The first 19 characters, taken below, leave out the
    // milliseconds: 2026-12-15-14-20-01.
    for (char& c : stamp) {
        if (c == ' ' || c == ':' || c == '.') {
            c = '-';
        }
    }
    return stamp.empty() ? "журнал линии.txt" : "журнал линии " + stamp.substr(0, 19) + ".txt";
}

} // namespace

LineLogPane::LineLogPane(Parts parts) : log_(parts.log), parts_(std::move(parts)) {
    clearsSeen_ = log_.clears();
}

bool LineLogPane::accepts(std::size_t logRow) const {
    if (direction_ != DirectionFilter::All) {
        // An echo falls under Received, since only Sent is told apart here.
        const bool sent = log_.direction(logRow) == LineDirection::Sent;
        if (sent != (direction_ == DirectionFilter::Sent)) {
            return false;
        }
    }
    if (command_) {
        const int command = log_.command(logRow);
        // A row without a command, such as noise, fails every command filter. With bit 7 as the
        // error bit, an answer 0xB2 passes the filter 0x32.
        if (command < 0 || (command & ~kErrorAnswerBit) != *command_) {
            return false;
        }
    }
    return true;
}

void LineLogPane::rebuild() {
    shown_.clear();
    shownDropped_ = 0;
    // Noted here so that catchUp() does not count an earlier clear as a second reset.
    clearsSeen_ = log_.clears();
    scanned_ = firstId();
    ++resets_;
    catchUp();
}

void LineLogPane::setDirectionFilter(DirectionFilter filter) {
    direction_ = filter;
    rebuild();
    changed.notify();
}

void LineLogPane::setCommandFilter(std::optional<std::uint8_t> command) {
    command_ = command;
    rebuild();
    changed.notify();
}

void LineLogPane::setPaused(bool paused) {
    paused_ = paused;
    catchUp();
    changed.notify();
}

std::size_t LineLogPane::waiting() const {
    // After a clear scanned_ can lie past the end until catchUp() runs; the comparison keeps the
    // unsigned difference from wrapping. The count takes in rows the filters would reject.
    const std::uint64_t end = firstId() + log_.size();
    return paused_ && end > scanned_ ? static_cast<std::size_t>(end - scanned_) : 0;
}

void LineLogPane::catchUp() {
    // This comes first because a clear restarts the numbering at 0, and old numbers would pass for
    // new rows.
    if (log_.clears() != clearsSeen_) {
        shown_.clear();
        shownDropped_ = 0;
        clearsSeen_ = log_.clears();
        scanned_ = 0;
        ++resets_;
    }
    const std::uint64_t first = firstId();
    // Numbers rise from front to back, so the rows gone from the log are all at the front.
    while (!shown_.empty() && shown_.front() < first) {
        shown_.pop_front();
        ++shownDropped_;
    }
    if (scanned_ < first) {
        scanned_ = first; // gone before anyone looked at them
    }
    // Rows gone from the log leave the view in a pause too; only the new ones wait.
    if (paused_) {
        return;
    }
    const std::uint64_t end = first + log_.size();
    for (; scanned_ < end; ++scanned_) {
        if (accepts(static_cast<std::size_t>(scanned_ - first))) {
            shown_.push_back(scanned_);
        }
    }
}

std::size_t LineLogPane::logIndex(std::size_t row) const {
    return static_cast<std::size_t>(shown_.at(row) - firstId());
}

std::string LineLogPane::copyText(const std::vector<std::size_t>& rows) const {
    std::string text;
    const std::uint64_t first = firstId();
    for (const std::size_t row : rows) {
        if (row >= shown_.size() || shown_[row] < first) {
            continue; // gone from the log since the view last looked
        }
        text += log_.rowText(static_cast<std::size_t>(shown_[row] - first));
        text += '\n';
    }
    return text;
}

std::string LineLogPane::logText() const {
    std::string text;
    for (std::size_t i = 0; i < log_.size(); ++i) {
        text += log_.rowText(i);
        text += '\n';
    }
    return text;
}

void LineLogPane::SaveLogClick() {
    FileDialogRequest request;
    request.title = "Сохранить журнал";
    request.filter = "Текстовые файлы (*.txt)";
    request.initialFolder = parts_.folder ? parts_.folder() : std::string();
    request.proposedName = proposedName(log_);
    const std::optional<std::string> file = parts_.fileDialogs.chooseFileToSave(request);
    if (!file) {
        return; // the user changed their mind
    }
    // Made after the dialog has closed, so rows recorded while the user was choosing are in the
    // file.
    const std::string text = logText();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (!ReplaceWhole(PathFromUtf8(*file), std::span<const std::uint8_t>(bytes, text.size()))) {
        parts_.prompts.inform(kMessageCaption, "Не удалось записать журнал в файл " + *file,
                              PromptIcon::Error);
        return;
    }
    parts_.prompts.inform(kMessageCaption,
                          "Журнал сохранён: " + std::to_string(log_.size()) + " строк, " + *file,
                          PromptIcon::Information);
}

} // namespace tl7r
