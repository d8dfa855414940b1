// Command line of tl7r-unit-sim.
#pragma once

#include "ack_form.h"
#include "faults.h"
#include "measurement_bytes.h"
#include "unit_model.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl7r::sim {

struct Options {
    std::uint8_t address = 1;
    std::optional<unsigned> baud;
    bool active = false;
    std::optional<std::string> linkPath;
    std::uint32_t seed = 1;
    // A unit in its loader announces itself with 'Y' unless told to stay quiet.
    FaultPlan faults = [] {
        FaultPlan plan;
        plan.loaderReady = true;
        return plan;
    }();
    ChannelMask silentChannels = 0;
    RecordFormat recordFormat = RecordFormat::Full;
    AckForm ackForm = AckForm::Full;
    std::chrono::milliseconds searchDuration = UnitConfig{}.searchDuration;
    bool mixedRecords = false;
    bool allConnected = false;
    std::optional<std::string> imagePath;
    bool saveImage = false;
    bool exitOnStdinEof = false;
    bool verbose = false;
    bool help = false;

    bool operator==(const Options&) const = default;
};

struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Arguments without the program name; throws OptionError on anything it cannot use.
Options parseOptions(const std::vector<std::string>& args);

std::string usageText();

} // namespace tl7r::sim
