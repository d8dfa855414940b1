/*
 * Turns one reading in physical units into the fixed byte record of a CMD52 answer. encodeRecord
 * starts from a full-length zeroed buffer, fills in the leading bytes, the scaled values and the
 * time stamp, then cuts off the tail for the shorter formats. The formats share one set of
 * offsets, so shortening needs no second layout. No state is kept between calls.
 */
#include "measurement_bytes.h"

#include <algorithm>
#include <cmath>

namespace tl7r::sim {

namespace {

// Positions of the fields in the record's data bytes; bytes not listed stay 0.
namespace field {
constexpr std::size_t sensorAddress = 0;
constexpr std::size_t status = 1;
constexpr std::size_t channel = 2;
constexpr std::size_t alarms = 5;
constexpr std::size_t humidity = 12;
constexpr std::size_t density = 22;
constexpr std::size_t t2 = 40; // T2 really does come before T1
constexpr std::size_t t1 = 42;
constexpr std::size_t period = 44;
constexpr std::size_t cs1 = 50;
constexpr std::size_t cs2 = 52;
constexpr std::size_t seconds = 60;
constexpr std::size_t minutes = 61;
constexpr std::size_t hours = 62;
constexpr std::size_t day = 63;
constexpr std::size_t month = 64;
constexpr std::size_t year = 65;
} // namespace field

// High byte first: 12.34 % humidity is scaled to 1234, or 0x04D2, and stored as 0x04 followed by
// 0xD2. The record must already hold both at and at + 1.
void putWord(Bytes& record, std::size_t at, std::uint16_t value) {
    record[at] = static_cast<std::uint8_t>(value >> 8);
    record[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Scaled unsigned fields saturate instead of wrapping so a wild value stays recognisable.
std::uint16_t unsignedScaled(double value, double scale) {
    const double raw = std::clamp(std::round(value * scale), 0.0, 65535.0);
    return static_cast<std::uint16_t>(raw);
}

std::uint16_t signedScaled(double value, double scale) {
    const double raw = std::clamp(std::round(value * scale), -32768.0, 32767.0);
    // Going through int16_t keeps the two's complement pattern: -0.4 degrees times 10 is -4, which
    // becomes 0xFFFC.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(raw));
}

std::uint8_t lowByte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

void putValues(Bytes& record, const Measurement& m) {
    record[field::alarms] = m.alarms;
    putWord(record, field::humidity, unsignedScaled(m.humidityPercent, 100.0));
    putWord(record, field::density, unsignedScaled(m.densityKgPerM3, 10.0));
    putWord(record, field::t2, signedScaled(m.t2Celsius, 10.0));
    putWord(record, field::t1, signedScaled(m.t1Celsius, 10.0));
    putWord(record, field::period, m.period);
    putWord(record, field::cs1, unsignedScaled(m.cs1, 10.0));
    putWord(record, field::cs2, unsignedScaled(m.cs2, 10.0));
}

void putStamp(Bytes& record, const DateTime& stamp) {
    record[field::seconds] = lowByte(stamp.second);
    record[field::minutes] = lowByte(stamp.minute);
    record[field::hours] = lowByte(stamp.hour);
    record[field::day] = lowByte(stamp.day);
    record[field::month] = lowByte(stamp.month);
    // One byte holds the offset from 2000, so 2025 is stored as 25; a year outside 2000..2255
    // wraps.
    record[field::year] = lowByte(stamp.year - 2000);
}

} // namespace

std::size_t recordSize(RecordFormat format) {
    switch (format) {
    case RecordFormat::Full:
        return record_size::full;
    case RecordFormat::WithoutTimeStamp:
        return record_size::withoutTimeStamp;
    case RecordFormat::StatusOnly:
        return record_size::statusOnly;
    }
    // Reached for a value that is none of the enumerators; the full length then leaves the record
    // uncut.
    return record_size::full;
}

Bytes encodeRecord(const Measurement& measurement, RecordFormat format, const DateTime& stamp) {
    Bytes record(record_size::full, 0);
    record[field::sensorAddress] = measurement.sensorAddress;
    record[field::status] = static_cast<std::uint8_t>(measurement.status);
    record[field::channel] = measurement.channel;
    putValues(record, measurement);
    putStamp(record, stamp);
    // The stamp fills bytes 60 to 65, so a length of 60 drops exactly that, and 3 keeps sensor
    // address, status and channel.
    record.resize(recordSize(format));
    return record;
}

} // namespace tl7r::sim
