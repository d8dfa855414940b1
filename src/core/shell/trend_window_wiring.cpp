/*
 * Builds the trend window, lets two callbacks of the main window reach it by reference, one for
 * shown measurements and one for the guarded menu action, and hands its ownership to the caller.
 */
#include "core/shell/trend_window_wiring.h"

namespace tl7r {

std::unique_ptr<TTrendForm> MakeTrendWindow(TMainForm& main, Platform& platform) {
    auto trend = std::make_unique<TTrendForm>(TTrendForm::Parts{
        platform.clock, platform.prompts, platform.fileDialogs, main.dataFolder()});
    // Moving the unique_ptr to the caller leaves the window at its address, so the captured
    // reference stays good; the window has to outlive the calls of both callbacks.
    TTrendForm& window = *trend;
    main.liveMeasurements().measurementShown.connect(
        [&window](int channel, const MeasurementRecord& record,
                  const std::vector<std::string>& cells) {
            window.TakeMeasurement(channel, record, cells);
        });
    main.menu().setAction("MMTrend", main.guard().wrap([&window] { window.MMTrendClick(); }));
    return trend;
}

} // namespace tl7r
