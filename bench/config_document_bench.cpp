// The configuration as a document, over a whole image with every table filled: its text dump,
// loading that text back, a field-level comparison where every byte differs, and the
// commissioning report laid out and written as a PDF.
#include "app/platform/report_pdf.h"
#include "core/blocks/config_diff.h"
#include "core/blocks/config_document.h"
#include "core/blocks/settings_report.h"
#include "core/settings/block_kinds.h"
#include "core/settings/default_settings_image.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace tl7r {
namespace {

// The default image with all 352 points of every extended table and 42 rows of every error
// table: the most a dump, a comparison or a report of one image has to go through.
SettingsImage fullImage() {
    SettingsImage image = DefaultSettingsImage();
    const BlockDescriptor& extended = DescriptorOf(BlockKind::Extended);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        for (std::size_t row = 0; row < 352; ++row) {
            const std::size_t at = extended.offset + extended.size * channel + 4 * row;
            const auto humidity = static_cast<unsigned>(row * 17 + channel);
            const auto corrected = humidity + 3 * static_cast<unsigned>(row % 7);
            image[at] = static_cast<std::uint8_t>(humidity >> 8);
            image[at + 1] = static_cast<std::uint8_t>(humidity);
            image[at + 2] = static_cast<std::uint8_t>(corrected >> 8);
            image[at + 3] = static_cast<std::uint8_t>(corrected);
        }
    }
    const BlockDescriptor& errors = DescriptorOf(BlockKind::Errors);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        const std::size_t at = errors.offset + errors.size * channel;
        image[at] = 42;
        for (std::size_t row = 0; row < 42; ++row) {
            const auto error = static_cast<unsigned>(row * 131 + channel);
            image[at + 1 + 3 * row] = static_cast<std::uint8_t>(static_cast<int>(row) * 5 - 60);
            image[at + 2 + 3 * row] = static_cast<std::uint8_t>(error >> 8);
            image[at + 3 + 3 * row] = static_cast<std::uint8_t>(error);
        }
    }
    return image;
}

void BM_Dump(benchmark::State& state) {
    const SettingsImage image = fullImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(config_document::Dump(image));
    }
}
BENCHMARK(BM_Dump)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    const std::string text = config_document::Dump(fullImage());
    for (auto _ : state) {
        benchmark::DoNotOptimize(config_document::Load(text, "bench.toml"));
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_DiffEveryByte(benchmark::State& state) {
    const SettingsImage before = fullImage();
    SettingsImage after = before;
    for (std::uint8_t& byte : after) {
        byte = static_cast<std::uint8_t>(byte ^ 0x01);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(config_diff::Diff(before, after));
    }
}
BENCHMARK(BM_DiffEveryByte)->Unit(benchmark::kMillisecond);

// In the process, with the offscreen platform, rather than timing the command-line tool from a
// script: the figure is then the report's own, not the tool's start-up and the disk's.
void BM_ReportPdf(benchmark::State& state) {
    const SettingsImage image = fullImage();
    const QString path = QDir::temp().filePath("tl7r_report_bench.pdf");
    const ReportHeader header{"5", "", "COM3, 9600", "16.12.2026 10:00", "Бенчмарк"};
    for (auto _ : state) {
        const auto result = app::writeReportPdf(SettingsReport(image, header), path);
        if (!result.ok) {
            state.SkipWithError(result.error.toStdString().c_str());
            break;
        }
        state.counters["pages"] = result.pages;
    }
    QFile::remove(path);
}
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
