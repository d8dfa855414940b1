#pragma once

#include "core/foundation/line_constants.h"
#include "core/link/link_buffers.h"
#include "core/platform/clock.h"
#include "core/protocol/answer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tl7r {

// Decoded lengths (address through LRC) of a CMD52 answer.
inline constexpr int kFullRecordLength = 69;
inline constexpr int kUnstampedRecordLength = 63;
inline constexpr int kStatusOnlyLength = 6;
// Address, answer byte and LRC: the decoded bytes of an answer that are not data.
inline constexpr int kAnswerOverheadBytes = 3;
inline constexpr std::size_t kRecordDataBytes = 66;

namespace status {
inline constexpr std::uint8_t kValid = 0;
inline constexpr std::uint8_t kWaiting = 1;
inline constexpr std::uint8_t kNoSignal = 2;
inline constexpr std::uint8_t kNotConnected = 4;
} // namespace status

namespace alarm {
inline constexpr std::uint8_t kMinimum = 0x01;
inline constexpr std::uint8_t kMaximum = 0x02;
inline constexpr std::uint8_t kEmergencyMaximum = 0x04;
} // namespace alarm

// The data bytes of one CMD52 answer, copied out of the receive buffer so that
// the next frame assembled over it cannot change a record being shown.
class MeasurementRecord {
public:
    // Copies the answer and stamps it with `now` when the unit sent no time; nothing when
    // the answer is too short to be a record.
    static std::optional<MeasurementRecord> FromAnswer(const Answer& answer,
                                                       const LocalDateTime& now);

    bool statusOnly() const { return statusOnly_; }
    std::uint8_t sensorAddress() const { return data_[0]; }
    std::uint8_t status() const { return data_[1]; }
    std::uint8_t routedStatus() const { return static_cast<std::uint8_t>(data_[1] & 0x0FU); }
    std::uint8_t channel() const { return data_[2]; }
    std::uint8_t alarms() const { return data_[5]; }
    std::uint16_t humidityRaw() const { return u16(12); }
    std::uint16_t densityRaw() const { return u16(22); }
    std::int16_t t2Raw() const { return s16(40); }
    std::int16_t t1Raw() const { return s16(42); }
    std::uint16_t period() const { return u16(44); }
    std::uint16_t cs1Raw() const { return u16(50); }
    std::uint16_t cs2Raw() const { return u16(52); }
    std::uint8_t seconds() const { return data_[stamp_]; }
    std::uint8_t minutes() const { return data_[stamp_ + 1]; }
    std::uint8_t hours() const { return data_[stamp_ + 2]; }
    std::uint8_t day() const { return data_[stamp_ + 3]; }
    std::uint8_t month() const { return data_[stamp_ + 4]; }
    std::uint8_t year() const { return data_[stamp_ + 5]; }

    // A stamp that no clock can show means a garbled record.
    bool plausible() const;

    const std::array<std::uint8_t, kRecordDataBytes>& data() const { return data_; }

private:
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>((data_[at] << 8) | data_[at + 1]);
    }
    std::int16_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }

    std::array<std::uint8_t, kRecordDataBytes> data_{};
    std::size_t stamp_ = 60;
    bool statusOnly_ = false;
};

// The shortest text of value with at most `digits` significant digits, with the
// user's decimal separator and no exponent.
std::string GeneralFormat(double value, int digits, char separator);

// hh:mm:ss
std::string TimeText(int hours, int minutes, int seconds);

// The seven value columns in table order: humidity, density, T1, T2, period, CS1, CS2.
std::array<std::string, 7> ValueTexts(const MeasurementRecord& record, char separator);

// The decimals each of those can carry, in the same order: what its raw step is worth
// (hundredths of a per cent, tenths of kg/m3, of a degree and of CS1 and CS2, a whole
// period). A table shows every value of a column with these, so "12" beside "12.1" reads
// "12.0"; the texts above, which the archive and the exports store, stay shortest.
inline constexpr std::array<int, 7> kValueDecimals{2, 1, 1, 1, 0, 1, 1};

} // namespace tl7r
