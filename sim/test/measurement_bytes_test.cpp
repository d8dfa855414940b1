/*
 * Encodes one sample measurement and checks the record's bytes. Numbers are scaled to whole steps,
 * humidity by 100 and the other fractional values by 10, and stored high byte first. The shorter
 * formats must equal the start of the full record, so a field that moves in one format moves in
 * all three.
 */
#include "measurement_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tl7r::sim {
namespace {

Measurement sampleMeasurement() {
    Measurement m;
    m.sensorAddress = 7;
    m.status = SensorStatus::Valid;
    m.channel = 2;
    m.alarms = alarm::maximum | alarm::emergencyMaximum;
    m.humidityPercent = 12.34;
    m.densityKgPerM3 = 812.5;
    // Negative on purpose: -52 must appear in two's complement as FF CC.
    m.t1Celsius = -5.2;
    m.t2Celsius = 21.7;
    m.period = 256;
    m.cs1 = 45.6;
    m.cs2 = 789.0;
    return m;
}

const DateTime stamp{2012, 3, 5, 14, 7, 3};

TEST(MeasurementRecord, FullRecordPutsEveryFieldInItsPlace) {
    const Bytes record = encodeRecord(sampleMeasurement(), RecordFormat::Full, stamp);
    ASSERT_EQ(record.size(), 66U);
    const std::vector<std::pair<std::size_t, std::uint8_t>> expected{
        {0, 7},     {1, 0},     {2, 2}, // sensor address, status, channel
        {5, 0x06},                      // alarm flags
        {12, 0x04}, {13, 0xD2},         // humidity 12.34 % -> 1234
        {22, 0x1F}, {23, 0xBD},         // density 812.5 -> 8125
        {40, 0x00}, {41, 0xD9},         // T2 21.7 -> 217
        {42, 0xFF}, {43, 0xCC},         // T1 -5.2 -> -52
        {44, 0x01}, {45, 0x00},         // period 256
        {50, 0x01}, {51, 0xC8},         // CS1 45.6 -> 456
        {52, 0x1E}, {53, 0xD2},         // CS2 789.0 -> 7890
        {60, 3},    {61, 7},    {62, 14}, {63, 5}, {64, 3}, {65, 12}, // 14:07:03 5.3.2012
    };
    for (const auto& [index, value] : expected) {
        EXPECT_EQ(record[index], value) << "data byte " << index;
    }
    // First and last byte of each gap between fields, where a field written one place off or too
    // wide would spill over.
    for (const std::size_t unused : {3U, 4U, 6U, 11U, 14U, 21U, 24U, 39U, 46U, 49U, 54U, 59U}) {
        EXPECT_EQ(record[unused], 0) << "data byte " << unused;
    }
}

TEST(MeasurementRecord, ShorterFormatsAreLeadingPartsOfTheFullOne) {
    const Bytes full = encodeRecord(sampleMeasurement(), RecordFormat::Full, stamp);
    for (const auto& [format, size] : {std::pair{RecordFormat::WithoutTimeStamp, 60U},
                                       std::pair{RecordFormat::StatusOnly, 3U}}) {
        const Bytes shorter = encodeRecord(sampleMeasurement(), format, stamp);
        ASSERT_EQ(shorter.size(), size);
        EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), full.begin()));
    }
}

// After scaling, the humidity of -100 clamps to 0 and the density of 10000000000 to 65535, both as
// unsigned numbers. T1 is signed: -50000 clamps to -32768, which is 80 00. Without clamping the
// values would wrap into believable readings.
TEST(MeasurementRecord, OutOfRangeValuesSaturate) {
    Measurement m = sampleMeasurement();
    m.humidityPercent = -1.0;
    m.densityKgPerM3 = 1e9;
    m.t1Celsius = -5000.0;
    const Bytes record = encodeRecord(m, RecordFormat::Full, stamp);
    EXPECT_EQ((Bytes{record[12], record[13]}), (Bytes{0x00, 0x00}));
    EXPECT_EQ((Bytes{record[22], record[23]}), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ((Bytes{record[42], record[43]}), (Bytes{0x80, 0x00}));
}

} // namespace
} // namespace tl7r::sim
