// Byte layout of the CMD52 measurement record the unit reports for one channel.
#pragma once

#include "core/foundation/line_constants.h"
#include "line_frames.h"

#include <cstdint>

namespace tl7r::sim {

// Low four bits of the record's status byte.
enum class SensorStatus : std::uint8_t {
    Valid = 0,
    WaitingForSensor = 1,
    NoSignal = 2,
    NotConnected = 4,
};

namespace alarm {
constexpr std::uint8_t minimum = 0x01;
constexpr std::uint8_t maximum = 0x02;
constexpr std::uint8_t emergencyMaximum = 0x04;
} // namespace alarm

struct Measurement {
    std::uint8_t sensorAddress = 0;
    SensorStatus status = SensorStatus::Valid;
    std::uint8_t channel = 0; // 0..7 for channels 1..8
    std::uint8_t alarms = 0;
    double humidityPercent = 0.0;
    double densityKgPerM3 = 0.0;
    double t1Celsius = 0.0;
    double t2Celsius = 0.0;
    std::uint16_t period = 0;
    double cs1 = 0.0;
    double cs2 = 0.0;
};

struct DateTime {
    int year = 2000; // full year; the record keeps year - 2000
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The unit can answer with the whole record and its own clock's stamp, with the
// measurement but no stamp (the receiver adds its own time), or with the status alone.
enum class RecordFormat {
    Full,
    WithoutTimeStamp,
    StatusOnly,
};

namespace record_size {
constexpr std::size_t full = 66;
constexpr std::size_t withoutTimeStamp = 60;
constexpr std::size_t statusOnly = 3;
} // namespace record_size

std::size_t recordSize(RecordFormat format);

Bytes encodeRecord(const Measurement& measurement, RecordFormat format, const DateTime& stamp);

} // namespace tl7r::sim
