// The unit's configuration blocks, its calendar clock and the minimum humidity auto-setting.
// The blocks live in the settings image at the places the whole-image transfer copies, so a
// block written one way reads back the other.
#include "unit_model.h"

#include "core/foundation/line_constants.h"
#include "core/settings/crc16.h"
#include "core/settings/settings_layout.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace tl7r::sim {

namespace {

constexpr std::size_t channelBlockSize = 27;
constexpr std::size_t commonBlockSize = 20;
constexpr std::size_t clockRecordSize = 6;
// The clock record holds the year as one byte counted from here, so 24 means 2024.
constexpr int century = 2000;
// CD2 × 10 sits in field 5 of the channel block.
constexpr std::size_t cd2Offset = 9;
// How far one percent of humidity moves CD2, in tenths of a pF.
constexpr double cd2TenthsPerPercent = 20.0;

// CRC of a block with the high byte first, the order the signature answers use.
Bytes signatureBytes(std::span<const std::uint8_t> block) {
    const std::uint16_t crc = CalcCrc16(block);
    return {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)};
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
long long daysFromCivil(int year, int month, int day) {
    // Counts January and February as months of the previous year, which puts the leap day at the
    // end of the year. 2024-02-29 is thus reckoned in 2023.
    const int y = year - (month <= 2 ? 1 : 0);
    // Division truncates towards zero, so negative years are shifted first to round down to the
    // right 400-year era.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    // Day number counted from 1 March as 0. The 153 days of five successive months from March give
    // the month starts without a table: January starts at 306, and 29 February is 365.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01 the sum is 4 * 146097 + 135080 = 719468,
    // so subtracting 719468 makes that day 0.
    return static_cast<long long>(era) * 146097 + dayOfEra - 719468;
}

// The inverse of daysFromCivil(), with the time of day added. It expects secondOfDay within 0 to
// 86399, which dateTimeOf() ensures.
DateTime civilFromDays(long long days, long long secondOfDay) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // Takes out the leap days gathered so far before dividing by 365; otherwise days near the end
    // of a year would slip into the next one.
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month counted from March as 0. Day 306 gives (5 * 306 + 2) / 153 = 10, which the lines below
    // turn into day 1 of month 1, with the year raised by one.
    const long long mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return DateTime{year,
                    month,
                    day,
                    static_cast<int>(secondOfDay / 3600),
                    static_cast<int>(secondOfDay / 60 % 60),
                    static_cast<int>(secondOfDay % 60)};
}

std::chrono::seconds secondsOf(const DateTime& t) {
    return std::chrono::seconds(daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600LL +
                                t.minute * 60LL + t.second);
}

// Rounds the day down for times before 1970 too, so the rest stays non-negative: -1 second becomes
// day -1 and second 86399, or 23:59:59 on 1969-12-31.
DateTime dateTimeOf(std::chrono::seconds since1970) {
    const long long total = since1970.count();
    const long long days = (total >= 0 ? total : total - 86399) / 86400;
    return civilFromDays(days, total - days * 86400);
}

// The record runs second, minute, hour, day, month, year. This reads up to index 4 without looking
// at the size, so the caller must check the length first.
bool plausible(const Bytes& r) {
    return r[0] < 60 && r[1] < 60 && r[2] < 24 && r[3] >= 1 && r[3] <= 31 && r[4] >= 1 &&
           r[4] <= 12;
}

} // namespace

// The added error bit makes the command differ from the request's, which is also how
// acceptFrameText() knows not to count the command as applied.
Frame UnitModel::refuse(const Frame& request, Bytes data) const {
    return Frame{config_.address, static_cast<std::uint8_t>(request.command | kErrorAnswerBit),
                 std::move(data)};
}

DateTime UnitModel::clockNow() const {
    return dateTimeOf(secondsOf(calendar_()) + clockOffset_);
}

// A block of another length is a format the unit does not know; the number it gives the
// user is the count of bytes that came.
UnitModel::Answer UnitModel::onWriteConstants(const Frame& request, Millis) {
    if (request.data.empty() || request.data[0] >= kChannelCount) {
        return std::nullopt;
    }
    // Comes after the channel check, so a wrong channel gets silence and a wrong length gets a
    // refusal. Nothing has been copied yet, so the stored block stays as it was.
    if (request.data.size() != 1 + channelBlockSize) {
        return refuse(request,
                      {refusal::blockFormat, static_cast<std::uint8_t>(request.data.size() - 1)});
    }
    const std::size_t channel = request.data[0];
    std::copy_n(request.data.begin() + 1, channelBlockSize,
                config_.image.begin() +
                    static_cast<std::ptrdiff_t>(layout::channelConstantsOffset(channel)));
    return reply(request, {request.data[0]});
}

UnitModel::Answer UnitModel::onReadConstants(const Frame& request, Millis) {
    if (request.data.empty() || request.data[0] >= kChannelCount) {
        return std::nullopt;
    }
    // The position is worked out from the channel number, so the range check above must stay ahead
    // of it.
    const auto from = config_.image.begin() +
                      static_cast<std::ptrdiff_t>(layout::channelConstantsOffset(request.data[0]));
    Bytes data{request.data[0]};
    data.insert(data.end(), from, from + channelBlockSize);
    return reply(request, std::move(data));
}

UnitModel::Answer UnitModel::onConstantsSignature(const Frame& request, Millis) {
    if (request.data.empty() || request.data[0] >= kChannelCount) {
        return std::nullopt;
    }
    // Signs the 27 stored bytes; the channel number placed before the signature in the answer is
    // not part of the CRC.
    const auto block =
        std::span(config_.image)
            .subspan(layout::channelConstantsOffset(request.data[0]), channelBlockSize);
    Bytes data{request.data[0]};
    const Bytes signature = signatureBytes(block);
    data.insert(data.end(), signature.begin(), signature.end());
    return reply(request, std::move(data));
}

UnitModel::Answer UnitModel::onWriteCommon(const Frame& request, Millis) {
    // Unlike a channel block, a common block of the wrong length gets no answer at all.
    if (request.data.size() != commonBlockSize) {
        return std::nullopt;
    }
    std::copy(request.data.begin(), request.data.end(),
              config_.image.begin() + static_cast<std::ptrdiff_t>(layout::kCommonSettingsOffset));
    return reply(request, {});
}

UnitModel::Answer UnitModel::onReadCommon(const Frame& request, Millis) {
    const auto from =
        config_.image.begin() + static_cast<std::ptrdiff_t>(layout::kCommonSettingsOffset);
    return reply(request, Bytes(from, from + commonBlockSize));
}

UnitModel::Answer UnitModel::onCommonSignature(const Frame& request, Millis) {
    return reply(
        request,
        signatureBytes(
            std::span(config_.image).subspan(layout::kCommonSettingsOffset, commonBlockSize)));
}

// The record sets the clock; what follows it is not looked at. A date no calendar has is
// refused.
UnitModel::Answer UnitModel::onSetClock(const Frame& request, Millis) {
    // Must precede plausible() and the reads of r[0] to r[5] below, which index the record
    // directly.
    if (request.data.size() < clockRecordSize) {
        return std::nullopt;
    }
    if (!plausible(request.data)) {
        return refuse(request, {});
    }
    const Bytes& r = request.data;
    // The record starts with the second and DateTime with the year, hence the reversed indices:
    // {0, 30, 12, 30, 6, 24} is 2024-06-30 12:30:00.
    const DateTime wanted{century + r[5], r[4], r[3], r[2], r[1], r[0]};
    // Keeps the distance from the calendar instead of the time itself, so the clock goes on
    // running. With the calendar at 12:00:00, setting 12:30:00 stores 1800 seconds. It is measured
    // from the bare calendar, so a second setting replaces the first and does not add to it.
    clockOffset_ = secondsOf(wanted) - secondsOf(calendar_());
    return reply(request, {});
}

UnitModel::Answer UnitModel::onReadClock(const Frame& request, Millis) {
    const DateTime t = clockNow();
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value & 0xFF); };
    return reply(request, {byte(t.second), byte(t.minute), byte(t.hour), byte(t.day), byte(t.month),
                           byte(t.year - century)});
}

// The CD2 that would make the latest reading show the laboratory's humidity: each percent
// the reading is above it raises CD2, each percent below lowers it.
UnitModel::Answer UnitModel::onMinimumAutoSet(const Frame& request, Millis) {
    if (request.data.size() < 3 || request.data[0] >= kChannelCount) {
        return std::nullopt;
    }
    const std::uint8_t channel = request.data[0];
    // Filled by recordFrame() when a valid reading with values goes out, so a channel that has not
    // sent one yet is refused.
    const auto& reading = latestHumidity_.at(channel);
    if (!reading) {
        return refuse(request, {channel, refusal::noReading});
    }
    // The laboratory value comes in hundredths of a percent, high byte first: 0x13 0x88 is 5000,
    // or 50.00 %.
    const double laboratory = (request.data[1] * 256 + request.data[2]) / 100.0;
    const auto at =
        static_cast<std::ptrdiff_t>(layout::channelConstantsOffset(channel) + cd2Offset);
    const int stored = config_.image[static_cast<std::size_t>(at)] * 256 +
                       config_.image[static_cast<std::size_t>(at) + 1];
    // With 3000 stored, a reading of 52 % and 50 % in the laboratory, CD2 becomes 3000 + 2 * 20 =
    // 3040, that is 304.0 pF.
    const long cd2 = std::lround(stored + (*reading - laboratory) * cd2TenthsPerPercent);
    // Tested before the narrowing below, where a negative value would wrap round to a large one.
    if (cd2 < 0) {
        return refuse(request, {channel, refusal::negativeCd2});
    }
    // CD2 has two bytes in the block, so larger results stop at 65535.
    const auto tenths = static_cast<std::uint16_t>(std::min(cd2, 0xFFFFL));
    // Changes the channel block in the image itself, so later reads and signatures of the
    // constants reflect the new CD2.
    config_.image[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(tenths >> 8);
    config_.image[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(tenths & 0xFF);
    return reply(request, {channel, static_cast<std::uint8_t>(tenths >> 8),
                           static_cast<std::uint8_t>(tenths & 0xFF)});
}

} // namespace tl7r::sim
