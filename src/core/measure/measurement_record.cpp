/*
 * Copies a CMD52 answer into a fixed 66-byte record, adds the PC's time where the unit sent none,
 * and turns raw readings into text. FromAnswer settles where the stamp lies, and the time getters
 * and plausible() depend on that position. ValueTexts scales the raw integers and leaves rounding
 * and the decimal separator to GeneralFormat.
 */
#include "core/measure/measurement_record.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tl7r {
namespace {

// Where a stamp added by the PC lands: at the LRC, which is no longer needed.
std::size_t stampPosition(int decodedLength) {
    // With two bytes ahead of the data, a decoded length of 63 gives data index 60 and a length of
    // 6 gives 3, right behind the bytes received.
    return static_cast<std::size_t>(decodedLength) - 1 - kAnswerDataIndex;
}

} // namespace

std::optional<MeasurementRecord> MeasurementRecord::FromAnswer(const Answer& answer,
                                                               const LocalDateTime& now) {
    const int length = static_cast<int>(answer.data.size()) + kAnswerOverheadBytes;
    const bool stampedByPc = length == kUnstampedRecordLength || length == kStatusOnlyLength;
    // Anything else must carry the whole record; fewer bytes are not one.
    if (!stampedByPc && answer.data.size() < kRecordDataBytes) {
        return std::nullopt;
    }
    MeasurementRecord record;
    // Longer answers are cut to 66 bytes; after a shorter one the rest of the record stays zero.
    const std::size_t count = std::min(answer.data.size(), kRecordDataBytes);
    std::copy_n(answer.data.begin(), count, record.data_.begin());
    if (stampedByPc) {
        record.stamp_ = stampPosition(length);
        // Same order as the getters read from stamp_: seconds first, year last as an offset from
        // 2000.
        const int fields[] = {now.second, now.minute, now.hour,
                              now.day,    now.month,  now.year - 2000};
        for (std::size_t k = 0; k < 6; ++k) {
            record.data_[record.stamp_ + k] = static_cast<std::uint8_t>(fields[k] & 0xFF);
        }
    }
    record.statusOnly_ = length == kStatusOnlyLength;
    return record;
}

bool MeasurementRecord::plausible() const {
    // Only upper limits are tested, so day 0 or month 0 passes here; TTrendForm::TakeMeasurement
    // rejects those itself.
    return seconds() <= 59 && minutes() <= 59 && hours() <= 23 && day() <= 31 && month() <= 12 &&
           year() <= 100;
}

std::string GeneralFormat(double value, int digits, char separator) {
    char text[48];
    // %g drops trailing zeros: a raw humidity of 4550 becomes 45.5, and 4500 becomes 45.
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    std::string result(text);
    for (char& c : result) {
        if (c == '.') {
            c = separator;
        }
    }
    // Rounding can leave "-0" for a tiny negative value; a sensor never reports one.
    if (result == "-0") {
        result = "0";
    }
    return result;
}

std::string TimeText(int hours, int minutes, int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

std::array<std::string, 7> ValueTexts(const MeasurementRecord& record, char separator) {
    return {GeneralFormat(record.humidityRaw() / 100.0, 6, separator),
            GeneralFormat(record.densityRaw() / 10.0, 6, separator),
            GeneralFormat(record.t1Raw() / 10.0, 5, separator),
            GeneralFormat(record.t2Raw() / 10.0, 5, separator),
            std::to_string(record.period()),
            GeneralFormat(record.cs1Raw() / 10.0, 5, separator),
            GeneralFormat(record.cs2Raw() / 10.0, 5, separator)};
}

} // namespace tl7r
