// The trend window with a whole day of one channel, one measurement a second: the day
// read from its archive file and drawn for the first time, and one step of a pan.
//   QT_QPA_PLATFORM=offscreen build/release/bench/tl7r_bench_trend
#include "app/views/trend_window.h"
#include "core/measure/live_measurements.h"
#include "fake_platform.h"

#include <QApplication>
#include <QChart>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace tl7r {
namespace {

constexpr CalendarDate kDay{2026, 12, 14};
constexpr int kSecondsPerDay = 86'400;

// The day's file, written once for all runs in the writer's own format.
const std::string& dataFolder() {
    static QTemporaryDir dir;
    static const std::string folder = [] {
        const std::string path = dir.path().toStdString();
        const auto file = ArchiveDayFile(path, kDay, 0);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << ArchiveLine(MeasurementHeaders());
        for (int second = 0; second < kSecondsPerDay; ++second) {
            const double wave = std::sin(second / 3600.0);
            char humidity[16];
            char t1[16];
            std::snprintf(humidity, sizeof humidity, "%.2f", 12.0 + 3.0 * wave);
            std::snprintf(t1, sizeof t1, "%.1f", 20.0 + 5.0 * wave);
            out << ArchiveLine({"Канал 1", TimeText(second / 3600, second / 60 % 60, second % 60),
                                humidity, std::to_string(800 + second % 7), t1, t1, "256", "1", "1",
                                "-", "3"});
        }
        return path;
    }();
    return folder;
}

struct Trend {
    Trend() {
        fake.clock.time = {kDay.year, kDay.month, kDay.day, 23, 59, 59, 0};
        window.resize(1000, 680);
    }
    test::FakePlatform fake;
    HandlerGuard guard{fake.prompts};
    TTrendForm model{{fake.clock, fake.prompts, fake.fileDialogs, dataFolder()}};
    app::TrendWindow window{model, guard, nullptr};
};

void BM_DayFileRead(benchmark::State& state) {
    const auto file = ArchiveDayFile(dataFolder(), kDay, 0);
    std::vector<ArchiveRow> rows;
    for (auto _ : state) {
        ReadArchiveDay(file, kDay, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_DayFileRead)->Unit(benchmark::kMillisecond);

// Opening the window on the day: the file read, the plot and table filled, the plot drawn.
void BM_DayLoadAndFirstDraw(benchmark::State& state) {
    dataFolder();
    for (auto _ : state) {
        Trend trend;
        trend.model.MMTrendClick();
        const QPixmap picture = trend.window.chartView()->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
        state.counters["points"] = static_cast<double>(trend.model.rows().size());
    }
}
BENCHMARK(BM_DayLoadAndFirstDraw)->Unit(benchmark::kMillisecond);

// One step of a drag over the whole day, drawn.
void BM_PanStep(benchmark::State& state) {
    Trend trend;
    trend.model.MMTrendClick();
    trend.window.chartView()->grab();
    int direction = 1;
    for (auto _ : state) {
        trend.window.chartView()->chart()->scroll(20.0 * direction, 0);
        direction = -direction;
        const QPixmap picture = trend.window.chartView()->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}
BENCHMARK(BM_PanStep)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
