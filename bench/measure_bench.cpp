// Live measurements at the rates a unit produces them: a whole day's history
// loaded at once, one record through to its archive line, and the font fit with
// the platform's real text measurement.
#include "app/platform/qt_text_measurer.h"
#include "core/measure/live_measurements.h"
#include "core/measure/measurement_archive.h"
#include "core/shell/main_menu.h"
#include "decoded_frame.h"
#include "fake_platform.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace tl7r {
namespace {

// Everything one benchmark needs around LiveMeasurements: fake platform parts, settings, a menu
// and an archive folder of its own. The text measurer comes from the caller, since the font
// benchmark needs the real one; each benchmark declares it before Bench, so it outlives the
// object.
struct Bench {
    explicit Bench(TextMeasurer& measurer)
        : live(LiveMeasurements::Parts{fake.timers,
                                       fake.clock,
                                       measurer,
                                       fake.prompts,
                                       settings,
                                       menu,
                                       {},
                                       folder.string(),
                                       ',',
                                       60,
                                       3}) {}
    // The destructor body runs before any member is destroyed, so folder is still valid here.
    ~Bench() { std::filesystem::remove_all(folder); }

    test::FakePlatform fake;
    AppSettings settings{fake.store};
    MenuModel menu{BuildMainMenu()};
    // Leftovers of an interrupted run are deleted first, so no earlier rows are found or appended
    // to. Only the path is made here; a benchmark that writes its own file must create the
    // directories itself.
    std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / "tl7r_measure_bench";
        std::filesystem::remove_all(path);
        return path;
    }();
    // Declared last because members are initialized in declaration order: fake, settings, menu and
    // folder must exist when the constructor passes them on. It is also destroyed before them.
    LiveMeasurements live;
};

// Fills only some bytes of the record, at offsets from kAnswerDataIndex; the rest keep what the
// buffer held. Calling it again on the same buffer therefore changes just the second.
void layRecord(test::DecodedFrame& buffers, std::uint8_t second) {
    buffers.decodedLength = kFullRecordLength;
    const std::uint8_t data[] = {7, 0, 2, 0, 0, 0};
    for (std::size_t k = 0; k < sizeof data; ++k) {
        buffers.receive[kAnswerDataIndex + k] = data[k];
    }
    // High byte first, 0x04D2 is 1234.
    buffers.receive[kAnswerDataIndex + 12] = 0x04;
    buffers.receive[kAnswerDataIndex + 13] = 0xD2;
    // Plain binary numbers, not BCD: second 59 is stored as 0x3B.
    const std::uint8_t stamp[] = {second, 5, 8, 15, 12, 26};
    for (std::size_t k = 0; k < sizeof stamp; ++k) {
        buffers.receive[kAnswerDataIndex + 60 + k] = stamp[k];
    }
}

// A day of one record a second.
void BM_LoadChannelHistory(benchmark::State& state) {
    test::FakeTextMeasurer measurer;
    Bench bench(measurer);
    // The day comes from the same clock that was handed to live, so the file lies under the date
    // live takes for today.
    const LocalDateTime today = bench.fake.clock.now();
    const auto folder = ArchiveFolder(bench.folder.string(), today.year, today.month, today.day);
    std::filesystem::create_directories(folder);
    {
        // The inner scope closes the stream, so the whole file is flushed before the timed loop
        // reads it. Index 0 here matches the channel chosen in the loop.
        std::ofstream out(ArchiveFile(folder, 0), std::ios::binary);
        out << ArchiveLine(MeasurementHeaders());
        const std::vector<std::string> cells{"Канал 1", "23:59:59",       "12,34", "876,5",
                                             "-5,2",    "21,5",           "256",   "123,4",
                                             "5",       "Авар. максимум", "7"};
        // Formatted once and repeated 86,400 times (24 x 3600), which keeps the setup short; all
        // rows carry the same time.
        const std::string line = ArchiveLine(cells);
        for (int k = 0; k < 86400; ++k) {
            out << line;
        }
    }
    for (auto _ : state) {
        bench.live.cbChannelSwitchChange(0);
        benchmark::DoNotOptimize(bench.live.channelTable().rowCount());
    }
}
BENCHMARK(BM_LoadChannelHistory)->Unit(benchmark::kMillisecond);

void BM_RecordToArchiveLine(benchmark::State& state) {
    test::FakeTextMeasurer measurer;
    Bench bench(measurer);
    test::DecodedFrame buffers;
    std::uint8_t second = 0;
    for (auto _ : state) {
        layRecord(buffers, second);
        // Wraps from 59 to 0 while the minute stays, so the stamps stay in range and repeat every
        // 60 records.
        second = static_cast<std::uint8_t>((second + 1) % 60);
        bench.live.HandleCMD52Answer(test::decodedAnswer(buffers));
    }
}
BENCHMARK(BM_RecordToArchiveLine)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_FitTableFont(benchmark::State& state) {
    app::QtTextMeasurer measurer;
    Bench bench(measurer);
    test::DecodedFrame buffers;
    layRecord(buffers, 0);
    bench.live.HandleCMD52Answer(test::decodedAnswer(buffers)); // some values in a row
    // The tables get their sizes and a row of values before the loop, so that only the fit itself
    // is timed.
    bench.live.LayoutTables({858, 500, 0}, {858, 460, 17});
    for (auto _ : state) {
        bench.live.FitTableFont();
    }
}
BENCHMARK(BM_FitTableFont)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin while being
    // constructed; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
