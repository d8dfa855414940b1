// One request and its answer through the real Qt serial port and the core,
// against the simulated unit on a pseudo-terminal without pacing.
#include "core/protocol/unit_line.h"
#include "core/shell/main_form.h"
#include "real_port_platform.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace tl7r {
namespace {

void BM_StatusRequestRoundTrip(benchmark::State& state) {
    test::SimProcess sim({});
    test::RealPortPlatform real;
    UnitLine line(real.lineParts());
    int answers = 0;
    if (sim.portPath().isEmpty() || !line.open(sim.portPath().toStdString(), "115200").ok()) {
        state.SkipWithError("no simulated unit");
        return;
    }
    for (auto _ : state) {
        const int before = answers;
        // Through the exchange engine, as every request of the configurator goes.
        ExchangeRequest request;
        request.command = 50;
        request.address = 1;
        request.minAnswerData = 1;
        request.onAnswer = [&](const Answer&) { ++answers; };
        line.submit(std::move(request));
        if (!test::waitFor([&] { return answers > before; }, 2000)) {
            state.SkipWithError("answer lost");
            return;
        }
    }
    state.counters["exchanges"] = static_cast<double>(answers);
}
BENCHMARK(BM_StatusRequestRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The whole image through the configurator's own path: the real Qt port, the receive loop,
// the dispatcher, the exchange engine and the transfer, against a unit paced at the baud
// rate given. Compare the time with the line time of the 220 exchanges.
void BM_WholeImageThroughTheConfigurator(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const bool read = state.range(1) == 0;
    QTemporaryDir settingsDir;
    test::SimProcess sim({QStringLiteral("--baud"), QString::number(baud)});
    test::RealPortPlatform real;
    real.fake.store.values["SettingsPath"] = settingsDir.path().toStdString();
    real.fake.prompts.defaultAnswer = true;
    UnitLine line(real.lineParts());
    TfrmProgressBar progressWindow;
    TMainForm form(real.platform, line, StartupEnvironment{"/tmp/tl7r-bench"}, progressWindow);
    if (sim.portPath().isEmpty() ||
        !form.OpenPort(sim.portPath().toStdString(), std::to_string(baud))) {
        state.SkipWithError("no simulated unit");
        return;
    }
    const std::string done =
        read ? "Настройки считаны и сохранены в файл." : "Все настройки записаны в КРТ.";
    // A read moves 220 x (11 + 267) characters, a write 220 x (269 + 11), 10 bits each.
    const double lineSeconds = 220.0 * (read ? 11 + 267 : 269 + 11) * 10 / baud;
    for (auto _ : state) {
        real.fake.prompts.shown.clear();
        const auto begin = std::chrono::steady_clock::now();
        form.menu().click(read ? "mmReadAllSettings" : "mmWriteAllSettings");
        const bool finished = test::waitFor(
            [&] {
                // The read's box goes on to name the file it wrote.
                const auto texts = real.fake.prompts.texts();
                return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
                    return text.rfind(done, 0) == 0;
                });
            },
            static_cast<int>(lineSeconds * 2000) + 5000);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        if (!finished) {
            state.SkipWithError("transfer did not finish");
            return;
        }
        state.SetIterationTime(took.count());
        state.counters["line_s"] = lineSeconds;
        state.counters["over_pct"] = (took.count() / lineSeconds - 1.0) * 100.0;
    }
}
BENCHMARK(BM_WholeImageThroughTheConfigurator)
    ->ArgNames({"baud", "write"})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Args({19200, 0})
    ->Args({19200, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
