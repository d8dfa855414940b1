// The line monitor left running: an hour of a busy line at 115200 baud (active-mode records
// back to back) through the monitor's model and its window, and what the process grows by.
//   QT_QPA_PLATFORM=offscreen build/release/bench/tl7r_bench_line_monitor
#include "app/views/line_monitor_window.h"
#include "frame_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace tl7r {
namespace {

constexpr int kBaud = 115200;
constexpr int kBytesPerSecond = kBaud / 10;
constexpr int kSecondsPerHour = 3600;
// The window redraws its lists every 100 ms of line time.
constexpr int kBytesPerBatch = kBytesPerSecond / 10;
// Longer than this, a redraw shows as a stutter.
constexpr double kSmoothMs = 50;

// Resident memory of this process, from the kernel's own count.
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// A CMD52 record of 66 data bytes, as the unit sends it unasked.
std::string recordFrame(int second) {
    std::string hex = "0134";
    for (int k = 0; k < 66; ++k) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", (k * 37 + second) & 0xFF);
        hex += byte;
    }
    return test::frameWithLrc(hex);
}

void BM_LineMonitorAt115200(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QWidget parent;
        TDataRSForm model;
        app::LineMonitorWindow window(model, &parent);
        model.Show();
        model.RSDataRecivClick();
        QCoreApplication::processEvents();
        const double before = residentMegabytes();
        double slowestBatchMs = 0;
        int slowBatches = 0;
        long long received = 0;
        int inBatch = 0;
        QElapsedTimer batch;
        batch.start();
        const long long total = static_cast<long long>(kBytesPerSecond) * seconds;
        for (int frameCount = 0; received < total; ++frameCount) {
            const std::string frame = recordFrame(frameCount);
            for (const char c : frame) {
                model.AddByte(static_cast<std::uint8_t>(c));
                if (++inBatch == kBytesPerBatch) {
                    inBatch = 0;
                    QCoreApplication::processEvents();
                    const double batchMs = static_cast<double>(batch.nsecsElapsed()) / 1e6;
                    slowestBatchMs = std::max(slowestBatchMs, batchMs);
                    slowBatches += batchMs > kSmoothMs ? 1 : 0;
                    batch.restart();
                }
            }
            model.AddFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
            received += static_cast<long long>(frame.size());
        }
        // The last batch reaches the lists.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const double growth = residentMegabytes() - before;
        state.counters["received_MB"] = static_cast<double>(received) / 1e6;
        state.counters["rss_growth_MB"] = growth;
        state.counters["bytes_kept"] = static_cast<double>(model.byteEntryCount());
        state.counters["frames_kept"] = static_cast<double>(model.frameEntryCount());
        state.counters["slowest_batch_ms"] = slowestBatchMs;
        state.counters["batches_over_50ms"] = slowBatches;
    }
}
// Ten minutes and a whole hour of line time: the growth must not follow the time.
BENCHMARK(BM_LineMonitorAt115200)
    ->Arg(600)
    ->Arg(kSecondsPerHour)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
