// Line faults the simulator can inject to exercise the configurator's receive path.
#pragma once

#include "transmission.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace tl7r::sim {

struct FaultPlan {
    bool noise = false;
    unsigned badLrcEvery = 0;      // 0: never; N: every Nth frame sent
    unsigned dropAnswersEvery = 0; // 0: never; N: every Nth frame sent
    bool loaderReady = false;      // the loader announces itself with 'Y'

    bool operator==(const FaultPlan&) const = default;
};

// Adds one fault given as NAME or NAME:N; throws std::invalid_argument when the text names no
// fault.
void addFault(FaultPlan& plan, std::string_view faultText);

// One line per fault for the help text.
std::string faultHelp();

// Turns what the unit sends into the bytes that reach the line, with the planned damage.
class FaultInjector {
public:
    FaultInjector(FaultPlan plan, std::uint32_t seed);

    std::string wireText(const Transmissions& transmissions);

private:
    std::string frameText(const Frame& frame);
    std::string noiseText();
    static bool isNth(unsigned count, unsigned every) { return every != 0 && count % every == 0; }

    FaultPlan plan_;
    std::mt19937 random_;
    unsigned framesSent_ = 0;
};

} // namespace tl7r::sim
