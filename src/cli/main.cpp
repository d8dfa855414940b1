#include "cli/archive_commands.h"
#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/line.h"
#include "cli/saved_defaults.h"
#include "core/platform/file_paths.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <clocale>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

using namespace tl7r::cli;

// The arguments after the program's name, as UTF-8 like all the text the program holds: file
// names among them go to PathFromUtf8. On Windows argv is in the ANSI code page, which loses
// what it cannot hold ("Настройки" on a western system), so they come from the wide command
// line there.
std::vector<std::string> utf8Arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {argv + 1, argv + argc};
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        const int size =
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size > 1 ? static_cast<std::size_t>(size) : 1U, '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), static_cast<int>(arg.size()),
                              nullptr, nullptr);
        arg.pop_back(); // the terminating zero it wrote
        args.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    return args;
#else
    return {argv + 1, argv + argc};
#endif
}

// The port is opened on first use: offline commands on files never touch it.
class UnitLine {
public:
    explicit UnitLine(const CliOptions& options) : options_(options) {}

    CommandContext& open() {
        if (!context_) {
            const LineSetup setup = resolveLineSetup(options_);
            line_ = std::make_unique<Line>(LineOptions{devicePath(setup.port), setup.baud,
                                                       setup.address, options_.timeout,
                                                       options_.retries, setup.dropEcho},
                                           std::cerr);
            context_ = std::make_unique<CommandContext>(CommandContext{
                *line_, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0,
                [] { return tl7r::PathFromUtf8(savedSettingsFolder()); },
                devicePath(setup.port) + ", " + std::to_string(setup.baud) + " бит/с"});
        }
        return *context_;
    }

private:
    const CliOptions& options_;
    std::unique_ptr<Line> line_;
    std::unique_ptr<CommandContext> context_;
};

int run(const std::vector<std::string>& args) {
    const CliOptions options = parseCliOptions(args);
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    UnitLine unit(options);
    if (const OfflineCommand* offline = findOfflineCommand(options.command)) {
        offline->run(options.arguments, std::cout,
                     [&unit]() -> CommandContext& { return unit.open(); });
        return 0;
    }
    const CommandAction action = findCommand(options.command).prepare(options.arguments);
    action(unit.open());
    return 0;
}

// Only the report paints, and it paints with no screen: on a server, over ssh, in a build.
// Every other command stays a QCoreApplication, which needs no platform plugin at all.
bool paints(const std::vector<std::string>& args) {
    try {
        return parseCliOptions(args).command == "report";
    } catch (const std::exception&) {
        return false; // run() reports the same error
    }
}

std::unique_ptr<QCoreApplication> makeApplication(bool gui, int& argc, char** argv) {
    if (!gui) {
        return std::make_unique<QCoreApplication>(argc, argv);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    // Taken before Qt sees them: QCoreApplication may take out arguments of its own.
    const std::vector<std::string> args = utf8Arguments(argc, argv);
    // The line's port, timers and waits run on a Qt event loop.
    const auto application = makeApplication(paints(args), argc, argv);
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
