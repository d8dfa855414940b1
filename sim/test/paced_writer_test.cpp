/*
 * Drives PacedWriter with invented times and a fake line, so pacing is checked to the nanosecond
 * without waiting. Each test queues bytes with enqueue(), calls writeDue() at chosen moments and
 * counts what the line has received. A byte takes ten bit times, and the writer must hold that
 * rate over long transfers, across gaps and when the line refuses bytes.
 */
#include "paced_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl7r::sim {
namespace {

using namespace std::chrono_literals;
using Clock = PacedWriter::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1h;

struct FakeLine {
    std::string received;
    bool full = false;

    PacedWriter::Sink sink() {
        // The sink keeps a pointer to this object, so the FakeLine must outlive the writer.
        // Returning 0 means that nothing was taken.
        return [this](std::string_view bytes) -> std::size_t {
            if (full) {
                return 0;
            }
            received.append(bytes);
            return bytes.size();
        };
    }
};

TEST(PacedWriter, WithoutBaudWritesAtOnce) {
    FakeLine line;
    PacedWriter writer(line.sink(), std::nullopt);
    writer.enqueue(std::string(500, 'x'), t0);
    writer.writeDue(t0);
    EXPECT_EQ(line.received.size(), 500U);
    EXPECT_TRUE(writer.idle());
}

TEST(PacedWriter, ReleasesOneByteEveryTenBitTimes) {
    // 10000 baud: one byte per millisecond.
    const std::vector<std::pair<Clock::duration, std::size_t>> schedule{
        {0ns, 1}, {999us, 1}, {1ms, 2}, {9500us, 10}, {99ms, 100}, {500ms, 100},
    };
    FakeLine line;
    PacedWriter writer(line.sink(), 10000);
    writer.enqueue(std::string(100, 'x'), t0);
    for (const auto& [elapsed, total] : schedule) {
        writer.writeDue(t0 + elapsed);
        EXPECT_EQ(line.received.size(), total) << elapsed.count() << " ns";
    }
}

TEST(PacedWriter, KeepsLineTimeOverLongTransfersWithoutDrift) {
    // 9600 baud does not divide a millisecond evenly, which is where per-byte rounding drifts.
    FakeLine line;
    PacedWriter writer(line.sink(), 9600);
    writer.enqueue(std::string(20000, 'x'), t0);
    for (auto t = t0; t <= t0 + 10s; t += 1ms) {
        writer.writeDue(t);
    }
    EXPECT_EQ(line.received.size(), 9601U); // bytes 0..9600 start within 10 s
    // Byte 9601 starts 9601 / 960 s after t0. A byte lasts 1041666.67 ns, so adding a step rounded
    // down to 1041666 would be 6.4 µs early after 9600 bytes, and this comparison would fail.
    EXPECT_EQ(writer.nextDue(), t0 + 10s + 1041666ns);
}

TEST(PacedWriter, BytesAddedWhileTheLineIsBusyWaitForTheirSlot) {
    FakeLine line;
    PacedWriter writer(line.sink(), 10000);
    writer.enqueue("0123456789", t0);
    writer.writeDue(t0 + 9500us);
    ASSERT_EQ(line.received, "0123456789");
    writer.enqueue("ab", t0 + 9700us);
    // The tenth byte started at 9 ms and holds the line until 10 ms, so "a" goes out at 10 ms and
    // "b" at 11 ms, although both were queued at 9.7 ms.
    EXPECT_EQ(writer.nextDue(), t0 + 10ms);
    writer.writeDue(t0 + 9900us);
    EXPECT_EQ(line.received.size(), 10U);

    writer.writeDue(t0 + 11ms);
    EXPECT_EQ(line.received, "0123456789ab");
    writer.enqueue("c", t0 + 50ms); // the line has been quiet: no waiting
    writer.writeDue(t0 + 50ms);
    EXPECT_EQ(line.received, "0123456789abc");
}

TEST(PacedWriter, KeepsBytesTheLineRefused) {
    FakeLine line;
    PacedWriter writer(line.sink(), std::nullopt);
    line.full = true;
    writer.enqueue("abc", t0);
    writer.writeDue(t0);
    EXPECT_FALSE(writer.idle());
    line.full = false;
    writer.enqueue("def", t0);
    writer.writeDue(t0);
    // Refused bytes stay at the head of the queue, ahead of those added later.
    EXPECT_EQ(line.received, "abcdef");
}

} // namespace
} // namespace tl7r::sim
