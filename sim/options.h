// Command line of tl7r-unit-sim.
#pragma once

#include "ack_form.h"
#include "faults.h"
#include "measurement_bytes.h"
#include "unit_model.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl7r::sim {

// Where the simulator serves its line itself instead of on a pty.
struct ListenAddress {
    std::string host;
    std::uint16_t port = 0; // 0: a free port the system picks

    bool operator==(const ListenAddress&) const = default;
};

struct Options {
    std::uint8_t address = 1;
    // Several units on one line; empty means the one unit at `address`.
    std::vector<std::uint8_t> units;
    std::optional<unsigned> baud;
    bool active = false;
    std::optional<std::string> linkPath;
    std::optional<ListenAddress> listen;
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

    // The address of each unit on the line, in the order given.
    std::vector<std::uint8_t> unitAddresses() const;
    // The image file of the unit at index i of unitAddresses(): FILE itself for one unit,
    // FILE.<address> for each of several.
    std::optional<std::string> imagePathOf(std::size_t unit) const;
};

struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Arguments without the program name; throws OptionError on anything it cannot use.
Options parseOptions(const std::vector<std::string>& args);

std::string usageText();

} // namespace tl7r::sim
