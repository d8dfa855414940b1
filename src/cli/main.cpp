#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exchange.h"
#include "cli/exit_status.h"
#include "cli/saved_defaults.h"
#include "cli/serial_line.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>

#include <unistd.h>

namespace {

using namespace tl7r::cli;

// The longest request and the longest answer both carry a settings page: its number and
// 128 bytes.
constexpr std::size_t longestRequestData = 129;
constexpr std::size_t longestAnswerData = 129;
constexpr std::chrono::milliseconds answerMargin{500};
constexpr unsigned bitsPerChar = 10;

std::chrono::milliseconds defaultTimeout(unsigned baud) {
    const auto chars = frameChars(longestRequestData) + frameChars(longestAnswerData);
    const auto lineMs = (chars * bitsPerChar * 1000 + baud - 1) / baud;
    return std::chrono::milliseconds(lineMs) + answerMargin;
}

int run(const std::vector<std::string>& args) {
    const CliOptions options = parseCliOptions(args);
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    const CommandAction action = findCommand(options.command).prepare(options.arguments);
    const LineSetup setup = resolveLineSetup(options);
    SerialLine line(SerialLine::devicePath(setup.port), setup.baud);
    Exchange exchange(line, options.timeout.value_or(defaultTimeout(setup.baud)), options.retries);
    CommandContext context{
        exchange, setup.address, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0, [] {
            return std::filesystem::path(savedSettingsFolder());
        }};
    action(context);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CliError& error) {
        std::cerr << "tl7r-cli: " << error.what() << '\n';
        if (error.status() == ExitStatus::usage) {
            std::cerr << "Try tl7r-cli --help.\n";
        }
        return static_cast<int>(error.status());
    } catch (const std::exception& error) {
        std::cerr << "tl7r-cli: " << error.what() << '\n';
        return static_cast<int>(ExitStatus::portUnavailable);
    }
}
