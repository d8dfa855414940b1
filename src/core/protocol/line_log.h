#pragma once

#include "core/platform/clock.h"
#include "core/util/signal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tl7r {

enum class LineDirection : std::uint8_t { Sent, Received, Echo };

enum class FrameStatus : std::uint8_t {
    Ok,
    BadLrc,
    // No digits, or an odd number of them, between ':' and CR LF.
    OddLength,
    // Digits enough for fewer bytes than address, command and LRC.
    TooShort,
    // Bytes outside any frame.
    Noise,
};

// One row of the line log as a view shows it; made when asked.
struct LineLogRow {
    // Local time in milliseconds since 1970-01-01 00:00.
    std::int64_t timeMs = 0;
    LineDirection direction = LineDirection::Received;
    FrameStatus status = FrameStatus::Ok;
    // -1 where the row carries none (noise, a frame too short).
    int address = -1;
    int command = -1;
    int dataLength = -1;
    // The frame without its CR LF; noise with bytes that are no printable ASCII as <0D>.
    std::string text;
};

// Every frame on the line, both ways, as one row each with its time, for the line monitor.
// A day of monitoring is far more than anyone scrolls back through: the newest kKeptRows
// rows are kept and the oldest go in batches. A row is 24 bytes beside the frame's own
// text, which is kept once; the texts a view shows are made when asked.
class LineLog {
public:
    static constexpr std::size_t kKeptRows = 100'000;
    static constexpr std::size_t kDropBatch = 4'096;
    // Longer noise is cut: nobody reads kilobytes of garbage row by row.
    static constexpr std::size_t kNoiseKept = 512;

    explicit LineLog(const Clock& clock);

    // text: a complete frame, ':' through CR LF.
    void addFrame(LineDirection direction, const std::uint8_t* text, std::size_t length);
    void addNoise(const std::uint8_t* bytes, std::size_t length);
    void clear();

    std::size_t size() const { return rows_.size(); }
    // Rows gone since the last clear: row i of now was row i + dropped() before.
    std::size_t dropped() const { return dropped_; }
    // Counts the clears, so a view can tell a clear from rows going.
    std::size_t clears() const { return clears_; }

    LineLogRow row(std::size_t index) const;
    // Cheap, for filters: no text is made.
    LineDirection direction(std::size_t index) const { return rows_.at(index).direction; }
    // The command byte, -1 for a row without one.
    int command(std::size_t index) const;
    // One line for copying and saving, tab between the columns, without a line end.
    std::string rowText(std::size_t index) const;

    // Rows were added; views take them in batches.
    Signal<> rowsAdded;
    Signal<> cleared;

private:
    struct Entry {
        std::int64_t timeMs;
        std::uint64_t textBegin; // counted from the first character ever kept
        std::uint32_t textLength;
        LineDirection direction;
        FrameStatus status;
        std::uint8_t address;
        std::uint8_t command;
    };

    void add(LineDirection direction, FrameStatus status, const std::uint8_t* text,
             std::size_t length);
    void dropOldest();
    std::string storedText(const Entry& entry) const;

    const Clock& clock_;
    std::vector<Entry> rows_;
    std::string text_;
    std::uint64_t textDropped_ = 0;
    std::size_t dropped_ = 0;
    std::size_t clears_ = 0;
};

// Texts of the columns, shared by the view and the saved log.
std::string LineTimeText(std::int64_t timeMs);     // "14:20:01.123"
std::string LineDateTimeText(std::int64_t timeMs); // "2026-12-15 14:20:01.123"
std::string LineDirectionText(LineDirection direction);
std::string FrameStatusText(FrameStatus status);
std::int64_t LocalMilliseconds(const LocalDateTime& time);

} // namespace tl7r
