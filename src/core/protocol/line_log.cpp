/*
 * Keeps a bounded history of line traffic and turns its rows into text. A frame is checked on
 * arrival, its characters go to the end of one shared string, and a small entry remembers where
 * they begin; rows and texts for a view are built from these on request. Text positions and the
 * count of dropped rows run on when old rows go and start over only at a clear, so the entries
 * that stay need no change. Signals fire once the new row is complete.
 */
#include "core/protocol/line_log.h"

#include "core/link/frame_codec.h"
#include "core/protocol/command_names.h"

#include <cstdio>

namespace tl7r {
namespace {

// Address, command and LRC around the data of a frame.
constexpr std::size_t kFrameOverhead = 3;
constexpr std::int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day) {
    // The year is counted from March, which puts the leap day last: January and February belong to
    // the year before. For 1970-01-01 y is 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra
    // 135080, so 584388 + 135080 - 719468 = 0.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Inverse of daysFromCivil: day 0 comes back as 1970-01-01 by way of mp 10, where mp 0 is March.
void civilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Rounds down where / rounds toward zero, so -1 ms falls on day -1 at 23:59:59.999 and not on day
// 0 with a negative time.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

bool isHexDigit(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

struct Classified {
    FrameStatus status = FrameStatus::Ok;
    std::uint8_t address = 0;
    std::uint8_t command = 0;
};

// digits: the characters between ':' and CR LF.
Classified classify(const std::uint8_t* digits, std::size_t count) {
    Classified result;
    if (count == 0 || count % 2 != 0) {
        result.status = FrameStatus::OddLength;
        return result;
    }
    const std::size_t bytes = count / 2;
    if (bytes < kFrameOverhead) {
        result.status = FrameStatus::TooShort;
        return result;
    }
    // The bytes of a good frame, LRC included, add up to 0 modulo 256: 01 32 CD gives 0x100, cut
    // to 0. Digits are checked apart, so a stray character makes the frame BadLrc whatever the
    // sum.
    std::uint8_t sum = 0;
    bool allDigits = true;
    for (std::size_t i = 0; i < bytes; ++i) {
        allDigits = allDigits && isHexDigit(digits[2 * i]) && isHexDigit(digits[2 * i + 1]);
        sum = static_cast<std::uint8_t>(sum + HexPairValue(digits[2 * i], digits[2 * i + 1]));
    }
    result.address = HexPairValue(digits[0], digits[1]);
    result.command = HexPairValue(digits[2], digits[3]);
    result.status = sum == 0 && allDigits ? FrameStatus::Ok : FrameStatus::BadLrc;
    return result;
}

// Only these two are sure to have digits for address and command; for the others the zeros in the
// entry mean nothing.
bool hasHeader(FrameStatus status) {
    return status == FrameStatus::Ok || status == FrameStatus::BadLrc;
}

} // namespace

std::int64_t LocalMilliseconds(const LocalDateTime& time) {
    const std::int64_t days = daysFromCivil(time.year, time.month, time.day);
    return days * kMsPerDay + ((time.hour * 60LL + time.minute) * 60LL + time.second) * 1000LL +
           time.millisecond;
}

std::string LineTimeText(std::int64_t timeMs) {
    const std::int64_t ofDay = timeMs - floorDiv(timeMs, kMsPerDay) * kMsPerDay;
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(ofDay / 3'600'000),
                  static_cast<int>(ofDay / 60'000 % 60), static_cast<int>(ofDay / 1000 % 60),
                  static_cast<int>(ofDay % 1000));
    return text;
}

std::string LineDateTimeText(std::int64_t timeMs) {
    int year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(floorDiv(timeMs, kMsPerDay), year, month, day);
    char date[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d ", year, month, day);
    return date + LineTimeText(timeMs);
}

std::string LineDirectionText(LineDirection direction) {
    switch (direction) {
    case LineDirection::Sent:
        return "→";
    case LineDirection::Received:
        return "←";
    case LineDirection::Echo:
        return "← эхо";
    }
    return {};
}

std::string FrameStatusText(FrameStatus status) {
    switch (status) {
    case FrameStatus::Ok:
        return {};
    case FrameStatus::BadLrc:
        return "ошибка LRC";
    case FrameStatus::OddLength:
        return "нечётное число цифр";
    case FrameStatus::TooShort:
        return "короткая посылка";
    case FrameStatus::Noise:
        return "шум";
    }
    return {};
}

LineLog::LineLog(const Clock& clock) : clock_(clock) {}

void LineLog::addFrame(LineDirection direction, const std::uint8_t* text, std::size_t length) {
    while (length > 0 && (text[length - 1] == kCR || text[length - 1] == kLF)) {
        --length;
    }
    // Stripping the line end can leave length 0, hence the test before text[0]. A text without a
    // leading ':' is filed as OddLength, with no header.
    const bool framed = length > 0 && text[0] == kFrameStart;
    const Classified kind =
        framed ? classify(text + 1, length - 1) : Classified{FrameStatus::OddLength, 0, 0};
    add(direction, kind.status, text, length);
    // add() may drop rows, but from the front, so back() is still the new one. Views are told only
    // after its header is filled in.
    rows_.back().address = kind.address;
    rows_.back().command = kind.command;
    rowsAdded.notify();
}

void LineLog::addNoise(const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) {
        return;
    }
    add(LineDirection::Received, FrameStatus::Noise, bytes,
        length < kNoiseKept ? length : kNoiseKept);
    rowsAdded.notify();
}

void LineLog::add(LineDirection direction, FrameStatus status, const std::uint8_t* text,
                  std::size_t length) {
    // textBegin has to be taken before the append below moves the end of text_.
    rows_.push_back(Entry{LocalMilliseconds(clock_.now()), textDropped_ + text_.size(),
                          static_cast<std::uint32_t>(length), direction, status, 0, 0});
    text_.append(reinterpret_cast<const char*>(text), length);
    // Erasing at the front moves everything behind it, so it waits for a batch: row 104,097 sets
    // it off and 4,097 rows go at once.
    if (rows_.size() > kKeptRows + kDropBatch) {
        dropOldest();
    }
}

void LineLog::dropOldest() {
    const std::size_t gone = rows_.size() - kKeptRows;
    // The first row kept marks where the kept text begins, so this is read before the rows are
    // erased. With textDropped_ 1000 and keepFrom 1500, 500 characters go.
    const std::uint64_t keepFrom = rows_[gone].textBegin;
    text_.erase(0, static_cast<std::size_t>(keepFrom - textDropped_));
    textDropped_ = keepFrom;
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(gone));
    dropped_ += gone;
}

void LineLog::clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    text_.clear();
    text_.shrink_to_fit();
    textDropped_ = 0;
    dropped_ = 0;
    // dropped_ falls back to 0 as well, so this count is what tells a view that its row numbers
    // are void.
    ++clears_;
    cleared.notify();
}

std::string LineLog::storedText(const Entry& entry) const {
    return text_.substr(static_cast<std::size_t>(entry.textBegin - textDropped_), entry.textLength);
}

int LineLog::command(std::size_t index) const {
    const Entry& entry = rows_.at(index);
    return hasHeader(entry.status) ? entry.command : -1;
}

LineLogRow LineLog::row(std::size_t index) const {
    const Entry& entry = rows_.at(index);
    LineLogRow row;
    row.timeMs = entry.timeMs;
    row.direction = entry.direction;
    row.status = entry.status;
    if (hasHeader(entry.status)) {
        row.address = entry.address;
        row.command = entry.command;
        // Less the ':', two digits make a byte: ":0132CD" has 7 characters, and 6 / 2 - 3 = 0 data
        // bytes.
        row.dataLength = static_cast<int>((entry.textLength - 1) / 2 - kFrameOverhead);
    }
    const std::string stored = storedText(entry);
    if (entry.status != FrameStatus::Noise) {
        row.text = stored;
        return row;
    }
    for (const char c : stored) {
        // char may be signed, and a byte such as 0xFF would then be negative and miss its
        // two-digit form. A space is escaped too, as <20>.
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F) {
            row.text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "<%02X>", byte);
            row.text += escaped;
        }
    }
    return row;
}

std::string LineLog::rowText(std::size_t index) const {
    const LineLogRow r = row(index);
    std::string line = LineDateTimeText(r.timeMs);
    line += '\t';
    line += LineDirectionText(r.direction);
    line += '\t';
    // A missing value leaves its column empty but keeps the tab, so the later columns stay in
    // place. The status comes last and is added only when it has a text.
    line += r.address >= 0 ? std::to_string(r.address) : "";
    line += '\t';
    line += r.command >= 0 ? CommandTitle(static_cast<std::uint8_t>(r.command)) : "";
    line += '\t';
    line += r.dataLength >= 0 ? std::to_string(r.dataLength) : "";
    line += '\t';
    line += r.text;
    const std::string status = FrameStatusText(r.status);
    if (!status.empty()) {
        line += '\t';
        line += status;
    }
    return line;
}

} // namespace tl7r
