#include "cli/archive_commands.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/line.h"
#include "cli/saved_defaults.h"
#include "core/platform/file_paths.h"

#include <QCoreApplication>

#include <clocale>
#include <exception>
#include <filesystem>
#include <iostream>

#include <unistd.h>

namespace {

using namespace tl7r::cli;

int run(const std::vector<std::string>& args) {
    const CliOptions options = parseCliOptions(args);
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    if (const OfflineCommand* offline = findOfflineCommand(options.command)) {
        offline->run(options.arguments, std::cout);
        return 0;
    }
    const CommandAction action = findCommand(options.command).prepare(options.arguments);
    const LineSetup setup = resolveLineSetup(options);
    Line line(LineOptions{devicePath(setup.port), setup.baud, setup.address, options.timeout,
                          options.retries, setup.dropEcho},
              std::cerr);
    CommandContext context{line, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0,
                           [] { return tl7r::PathFromUtf8(savedSettingsFolder()); }};
    action(context);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Taken before Qt sees them: QCoreApplication may take out arguments of its own.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The line's port, timers and waits run on a Qt event loop.
    QCoreApplication application(argc, argv);
    // Qt sets the C locale from the environment; records are printed with a '.' whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    try {
        return run(args);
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
