// The line monitor's log filled to its bound: 100,000 frames of both ways appended and the
// table drawn the way the window does it (a refresh and a paint per batch of rows), and the
// memory the log holds for them.
//   QT_QPA_PLATFORM=offscreen build/rel/bench/tl7r_bench_line_log
#include "app/views/line_log_view.h"
#include "app/views/uniform_rows_view.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace tl7r {
namespace {

constexpr int kFrames = 100'000;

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

// Query mode at its busiest: a CMD52 request, then the 66-byte record that answers it.
std::vector<std::string> frames() {
    std::vector<std::string> result;
    for (int i = 0; i < 64; ++i) {
        char request[16];
        std::snprintf(request, sizeof request, "0134%02X", i % 8);
        result.push_back(test::frameWithLrc(request));
        std::string record = "0134";
        for (int k = 0; k < 66; ++k) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02X", (k * 37 + i) & 0xFF);
            record += byte;
        }
        result.push_back(test::frameWithLrc(record));
    }
    return result;
}

void addFrame(LineLog& log, int i, const std::vector<std::string>& texts) {
    const std::string& text = texts[static_cast<std::size_t>(i) % texts.size()];
    log.addFrame(i % 2 == 0 ? LineDirection::Sent : LineDirection::Received,
                 reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The argument: frames per redraw. The window redraws every 100 ms, in which a line at
// 115200 baud brings about 80 records; 1000 and 10000 stand for floods far beyond that.
void BM_AppendAndDraw100000Frames(benchmark::State& state) {
    const auto framesPerBatch = static_cast<int>(state.range(0));
    const auto texts = frames();
    for (auto _ : state) {
        test::FakePlatform fake;
        LineLog log(fake.clock);
        LineLogPane pane(LineLogPane::Parts{log, fake.fileDialogs, fake.prompts, {}});
        app::LineLogPanel panel(pane, nullptr);
        panel.resize(1100, 400);
        QImage canvas(panel.size(), QImage::Format_ARGB32);
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < kFrames; ++i) {
            addFrame(log, i, texts);
            if ((i + 1) % framesPerBatch == 0) {
                panel.refresh();
                QPainter painter(&canvas);
                panel.render(&painter);
            }
        }
        const double ms = static_cast<double>(total.nsecsElapsed()) / 1e6;
        state.counters["total_ms"] = ms;
        state.counters["rows_shown"] = panel.table()->model()->rowCount();
        state.counters["redraws"] = kFrames / framesPerBatch;
    }
}
BENCHMARK(BM_AppendAndDraw100000Frames)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_MemoryOf100000Frames(benchmark::State& state) {
    const auto texts = frames();
    for (auto _ : state) {
        test::FakePlatform fake;
        const double before = residentMegabytes();
        auto log = std::make_unique<LineLog>(fake.clock);
        for (int i = 0; i < kFrames; ++i) {
            addFrame(*log, i, texts);
        }
        state.counters["rss_growth_MB"] = residentMegabytes() - before;
        state.counters["rows"] = static_cast<double>(log->size());
    }
}
BENCHMARK(BM_MemoryOf100000Frames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
