#pragma once

#include "core/platform/file_dialogs.h"
#include "core/platform/prompts.h"
#include "core/protocol/line_log.h"
#include "core/util/signal.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tl7r {

// The line log as the monitor window shows it: the rows that pass the direction and command
// filters, held still while paused. Pausing only stops the view; the log goes on recording,
// and on resume the rows that came meanwhile appear.
class LineLogPane {
public:
    enum class DirectionFilter { All, Sent, Received };

    struct Parts {
        LineLog& log;
        FileDialogs& fileDialogs;
        Prompts& prompts;
        // Where the save dialog opens.
        std::function<std::string()> folder;
    };

    explicit LineLogPane(Parts parts);

    void setDirectionFilter(DirectionFilter filter);
    // None: every command. An error answer (bit 7 set) counts as its command.
    void setCommandFilter(std::optional<std::uint8_t> command);
    DirectionFilter directionFilter() const { return direction_; }
    std::optional<std::uint8_t> commandFilter() const { return command_; }

    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // Rows recorded during the pause and not shown yet.
    std::size_t waiting() const;

    // Takes in what the log did since: rows gone at its top, and new rows unless paused.
    void catchUp();

    // The rows shown; row i is row logIndex(i) of the log.
    std::size_t rowCount() const { return shown_.size(); }
    std::size_t logIndex(std::size_t row) const;
    // Rows gone from the top since the last reset, as for the monitor's lists.
    std::size_t rowsDropped() const { return shownDropped_; }
    // Changes whenever the rows shown start over (filter, clear).
    std::size_t resets() const { return resets_; }
    const LineLog& log() const { return log_; }
    // The log's own: rows were added, for a view to take in on its next batch.
    Signal<>& rowsAdded() { return log_.rowsAdded; }

    // The given rows shown, in order, one line each.
    std::string copyText(const std::vector<std::size_t>& rows) const;
    // Every row of the log, filters or not, one line each, UTF-8.
    std::string logText() const;
    // "Сохранить журнал…": asks for a file and writes the whole log into it.
    void SaveLogClick();

    // Filters, pause or the count of waiting rows changed.
    Signal<> changed;

private:
    bool accepts(std::size_t logRow) const;
    void rebuild();
    std::uint64_t firstId() const { return log_.dropped(); }

    LineLog& log_;
    Parts parts_;
    DirectionFilter direction_ = DirectionFilter::All;
    std::optional<std::uint8_t> command_;
    bool paused_ = false;
    // Rows shown, by their number counted from the first row since the log's last clear.
    std::deque<std::uint64_t> shown_;
    // The first row of the log not looked at yet, counted the same way.
    std::uint64_t scanned_ = 0;
    std::size_t shownDropped_ = 0;
    std::size_t resets_ = 0;
    std::size_t clearsSeen_ = 0;
};

} // namespace tl7r
