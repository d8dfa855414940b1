// Plausible, slowly drifting readings for the eight channels of the unit.
#pragma once

#include "measurement_bytes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <random>

namespace tl7r::sim {

class MeasurementSource {
public:
    explicit MeasurementSource(std::uint32_t seed);

    // A valid reading of the channel (0..7) at the given time since power-on.
    Measurement sample(int channel, std::chrono::milliseconds now);

private:
    // Each quantity wanders slowly around its own level; jitter adds the last digit's noise.
    struct Drift {
        double level = 0.0;
        double swing = 0.0;
        double jitter = 0.0;
    };

    struct ChannelProfile {
        Drift humidity;
        Drift density;
        Drift temperature;
        Drift period;
        Drift cs1;
        Drift cs2;
        double cycleSeconds = 600.0;
        double phase = 0.0;
    };

    ChannelProfile makeProfile();
    double uniform(double low, double high);
    double valueAt(const Drift& drift, const ChannelProfile& profile, double seconds);

    std::mt19937 random_;
    std::array<ChannelProfile, kChannelCount> profiles_{};
};

} // namespace tl7r::sim
