#include "measurement_source.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tl7r::sim {

MeasurementSource::MeasurementSource(std::uint32_t seed) : random_(seed) {
    for (auto& profile : profiles_) {
        profile = makeProfile();
    }
}

double MeasurementSource::uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
}

// Ranges of a moisture meter on oil products in a heated store: a few per cent of water,
// densities of light to middle fractions, temperatures well above freezing.
MeasurementSource::ChannelProfile MeasurementSource::makeProfile() {
    ChannelProfile p;
    p.humidity = {uniform(1.5, 9.5), uniform(0.1, 0.4), 0.02};
    p.density = {uniform(760.0, 860.0), uniform(0.5, 3.0), 0.2};
    p.temperature = {uniform(8.0, 22.0), uniform(0.3, 1.5), 0.1};
    p.period = {uniform(9000.0, 14000.0), uniform(20.0, 80.0), 3.0};
    p.cs1 = {uniform(300.0, 700.0), uniform(2.0, 10.0), 0.3};
    p.cs2 = {uniform(300.0, 700.0), uniform(2.0, 10.0), 0.3};
    p.cycleSeconds = uniform(600.0, 1800.0);
    p.phase = uniform(0.0, 2.0 * std::numbers::pi);
    return p;
}

double MeasurementSource::valueAt(const Drift& drift, const ChannelProfile& profile,
                                  double seconds) {
    const double angle = 2.0 * std::numbers::pi * seconds / profile.cycleSeconds + profile.phase;
    return drift.level + drift.swing * std::sin(angle) + uniform(-drift.jitter, drift.jitter);
}

Measurement MeasurementSource::sample(int channel, std::chrono::milliseconds now) {
    const auto& p = profiles_.at(static_cast<std::size_t>(channel));
    const double seconds = std::chrono::duration<double>(now).count();
    Measurement m;
    m.sensorAddress = static_cast<std::uint8_t>(channel + 1);
    m.status = SensorStatus::Valid;
    m.channel = static_cast<std::uint8_t>(channel);
    m.humidityPercent = std::max(0.0, valueAt(p.humidity, p, seconds));
    m.densityKgPerM3 = valueAt(p.density, p, seconds);
    m.t1Celsius = valueAt(p.temperature, p, seconds);
    // The second probe sits a little higher in the tank and lags the first one.
    m.t2Celsius = valueAt(p.temperature, p, seconds - 120.0) - 0.4;
    m.period = static_cast<std::uint16_t>(std::lround(valueAt(p.period, p, seconds)));
    m.cs1 = valueAt(p.cs1, p, seconds);
    m.cs2 = valueAt(p.cs2, p, seconds);
    return m;
}

} // namespace tl7r::sim
