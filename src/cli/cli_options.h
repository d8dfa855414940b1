// The command line of tl7r-cli. What is not given here comes from the application settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tl7r::cli {

struct CliOptions {
    std::optional<std::string> port;
    std::optional<unsigned> baud;
    std::optional<std::uint8_t> address;
    std::optional<std::chrono::milliseconds> timeout;
    unsigned retries = 2;
    // --drop-echo / --no-drop-echo; unset: the configurator's "DropEcho", else on.
    std::optional<bool> dropEcho;
    bool help = false;
    std::string command;
    std::vector<std::string> arguments;
};

// Arguments without the program name; throws a usage CliError on anything it cannot use.
CliOptions parseCliOptions(const std::vector<std::string>& args);

// The speeds a serial port is set up for by name; others are refused before the port is touched.
bool supportedBaud(unsigned baud);

// "ttyUSB0" means /dev/ttyUSB0; a path is taken as it is.
std::string devicePath(const std::string& name);

// A whole decimal number in [low, high]; `what` names it in the error.
unsigned long parseWhole(const std::string& what, const std::string& text, unsigned long low,
                         unsigned long high);

std::string usageText();

} // namespace tl7r::cli
