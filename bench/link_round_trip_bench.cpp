// One request and its answer through the real Qt serial port and the core,
// against the simulated unit on a pseudo-terminal without pacing.
#include "core/link/frame_codec.h"
#include "core/shell/main_form.h"
#include "real_port_platform.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace tl7r {
namespace {

void BM_StatusRequestRoundTrip(benchmark::State& state) {
    test::SimProcess sim({});
    test::RealPortPlatform real;
    Platform& platform = real.platform;
    TMainForm form(platform, StartupEnvironment{"/tmp/tl7r-bench"});
    int answers = 0;
    form.dispatcher().route(0x32, [&] { ++answers; });
    if (sim.portPath().isEmpty() || !form.OpenPort(sim.portPath().toStdString(), "115200")) {
        state.SkipWithError("no simulated unit");
        return;
    }
    form.StartReceiving();
    auto& tx = form.buffers().transmit;
    tx[kAddressIndex] = 1;
    tx[kCommandIndex] = 50;
    tx[kFirstDataIndex] = CalcLrc(&tx[kAddressIndex], 2);
    for (auto _ : state) {
        const int before = answers;
        form.SendFrame(kRequestOverhead);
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

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
