/*
 * Turns the scan arguments into a plan, runs a BusScan over the command's own line and prints a
 * line for each unit as it is found. The arguments are parsed when the command is built, so a bad
 * one throws before the returned action touches the port. The action connects its handlers first,
 * then starts the scan and waits until it is no longer running; the finished signal wakes that
 * wait. The outcome is then either a normal return or a CliError that sets the exit status.
 */
#include "cli/scan_command.h"

#include "app/platform/qt_timer_factory.h"
#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "core/shell/bus_scan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tl7r::cli {
namespace {

constexpr int kHighestAddress = 255;
constexpr int kMaxMarginMs = 60'000;

struct ScanSetup {
    // Empty: every address.
    std::vector<std::uint8_t> addresses;
    // Empty: the speed of the line.
    std::vector<int> bauds;
    int marginMs = BusScanPlan::kDefaultMarginMs;
};

// An unreadable list throws here, so callers can use the result without checking it; the option
// name is passed in only for the error text.
std::vector<int> listOf(const std::string& option, const std::string& text, int low, int high) {
    auto numbers = ParseNumberList(text, low, high);
    if (!numbers) {
        throw usageError(option + ": expected numbers and ranges such as 1-20,33 within " +
                         std::to_string(low) + ".." + std::to_string(high) + ", not " + text);
    }
    return std::move(*numbers);
}

ScanSetup parseScan(const std::vector<std::string>& args) {
    ScanSetup setup;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Each option needs a value, so a known name standing last is refused with the same
        // message as an unknown one: "--wait" alone ends here.
        if (i + 1 >= args.size() ||
            (name != "--addresses" && name != "--bauds" && name != "--wait")) {
            throw usageError("unexpected argument: " + name);
        }
        const std::string& value = args[++i];
        if (name == "--addresses") {
            // A repeated --addresses replaces the earlier list instead of adding to it, as the
            // assignment below does for --bauds.
            setup.addresses.clear();
            for (const int address : listOf(name, value, 0, kHighestAddress)) {
                setup.addresses.push_back(static_cast<std::uint8_t>(address));
            }
        } else if (name == "--bauds") {
            setup.bauds = listOf(name, value, 1, 4'000'000);
            for (const int baud : setup.bauds) {
                // The range given to listOf only bounds the number; the rate must also be one that
                // supportedBaud accepts.
                if (!supportedBaud(static_cast<unsigned>(baud))) {
                    throw usageError(name + ": unsupported baud rate " + std::to_string(baud));
                }
            }
        } else {
            setup.marginMs = static_cast<int>(parseWhole(name, value, 0, kMaxMarginMs));
        }
    }
    if (setup.addresses.empty()) {
        // The counter is an int because a one-byte counter would wrap from 255 to 0 and the loop
        // would not end.
        for (int address = 0; address <= kHighestAddress; ++address) {
            setup.addresses.push_back(static_cast<std::uint8_t>(address));
        }
    }
    return setup;
}

std::string unitLine(const FoundUnit& unit) {
    std::string line =
        "address " + std::to_string(unit.address) + ", baud " + std::to_string(unit.baud) + ": ";
    // A collision is reported before the identity is looked at, and the identity is read only once
    // it is known to be there.
    if (unit.collision) {
        return line + kCollisionText;
    }
    if (!unit.identity) {
        return line + "no answer to CMD81";
    }
    const UnitIdentity& id = *unit.identity;
    return line + "identifier " + id.identifier + ", version " + id.version + ", firmware date " +
           id.firmwareDate;
}

// Redrawn in place: the address and speed asked now, the finds, the time still to go.
void showProgress(CommandContext& c, const BusScan::Progress& progress) {
    // Rounds up, so 1 ms and 1000 ms both show 1 s, 1001 ms shows 2 s, and 0 appears only when no
    // time is left.
    const int secondsLeft = (progress.msLeft + 999) / 1000;
    c.progress << "\rscan: address " << progress.address << " at " << progress.baud << ", "
               << progress.asked << "/" << progress.total << ", found " << progress.found
               << ", about " << secondsLeft << " s left   " << std::flush;
}

} // namespace

// One line per unit as it is found; exit status 3 when no address answered.
CommandAction scan(const std::vector<std::string>& args) {
    ScanSetup setup = parseScan(args);
    // The action runs after scan() has returned, so it owns its setup instead of referring to a
    // local.
    return [setup = std::move(setup)](CommandContext& c) {
        UnitLine& line = c.line.unit();
        app::QtTimerFactory timers;
        BusScan bus(BusScan::Parts{line, timers});
        BusScanPlan plan;
        plan.addresses = setup.addresses;
        plan.bauds = setup.bauds.empty() ? std::vector<int>{line.baudRate()} : setup.bauds;
        plan.marginMs = setup.marginMs;
        bus.unitFound.connect([&c](const FoundUnit& unit) {
            // Clears the progress text first, otherwise the line of the find would be mixed with
            // it on the same terminal row.
            if (c.progressOnTerminal) {
                c.progress << "\r\033[K" << std::flush;
            }
            c.out << unitLine(unit) << std::endl;
        });
        if (c.progressOnTerminal) {
            bus.progressed.connect([&c, &bus] { showProgress(c, bus.progress()); });
        }
        bus.finished.connect([&c](BusScan::Outcome) { c.line.wake(); });
        if (!bus.start(plan)) {
            throw CliError(ExitStatus::portUnavailable, "the port is not open");
        }
        c.line.waitUntil([&bus] { return !bus.running(); });
        if (c.progressOnTerminal) {
            c.progress << "\r\033[K" << std::flush;
        }
        if (bus.outcome() == BusScan::Outcome::PortFailed) {
            throw CliError(ExitStatus::portUnavailable, "the port did not open at every speed");
        }
        if (bus.outcome() != BusScan::Outcome::Done) {
            throw CliError(ExitStatus::portUnavailable, "the scan stopped");
        }
        // Finding nothing counts as no answer only after a complete scan; a scan that broke off
        // has already thrown above.
        if (bus.found().empty()) {
            throw CliError(ExitStatus::noAnswer, "no unit answered");
        }
    };
}

} // namespace tl7r::cli
