#include "image_file.h"
#include "options.h"
#include "plug_signal.h"
#include "pty_endpoint.h"
#include "shutdown_signal.h"
#include "sim_loop.h"
#include "symlink_guard.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tl7r::sim;

// The line and its link, which an unplug takes away and a replug gives back.
class PluggedLine {
public:
    explicit PluggedLine(const Options& options) : options_(options) { plugIn(); }

    PtyEndpoint* line() const { return line_.get(); }

    void unplug() {
        link_.reset(); // the name goes first, as a vanished device's node does
        line_.reset();
        std::cout << "UNPLUGGED" << std::endl;
    }

    // A new pty under the same link; never the old one's name, as a USB adapter plugged in
    // again often gets another.
    void plugIn() {
        auto line = std::make_unique<PtyEndpoint>();
        if (line->slavePath() == lastPath_) {
            auto other = std::make_unique<PtyEndpoint>();
            line = std::move(other);
        }
        lastPath_ = line->slavePath();
        line_ = std::move(line);
        if (options_.linkPath) {
            link_ = std::make_unique<SymlinkGuard>(*options_.linkPath, line_->slavePath());
        }
        // Announced only once the link exists: whoever reads this line may open either name.
        std::cout << "PTY " << line_->slavePath() << std::endl;
    }

private:
    const Options& options_;
    std::unique_ptr<PtyEndpoint> line_;
    std::unique_ptr<SymlinkGuard> link_;
    std::string lastPath_;
};

// How often the unit carried out each command, so a test can tell whether a request that
// changes the unit went out once or again.
void reportApplied(const std::map<std::uint8_t, unsigned>& counts) {
    if (counts.empty()) {
        return;
    }
    std::cerr << "applied:";
    for (const auto& [command, times] : counts) {
        std::cerr << " CMD" << unsigned{command} << "=" << times;
    }
    std::cerr << std::endl;
}

int runSimulator(const Options& options) {
    ShutdownSignal shutdown;
    PlugSignal plug;
    PluggedLine cable(options);
    SimulatorLoop loop(options, *cable.line(), shutdown);
    loop.watch(plug.fd(), [&] {
        for (const PlugEvent event : plug.take()) {
            if (event == PlugEvent::Unplug && cable.line() != nullptr) {
                loop.setLine(nullptr);
                cable.unplug();
            } else if (event == PlugEvent::Replug && cable.line() == nullptr) {
                cable.plugIn();
                loop.setLine(cable.line());
            }
        }
    });
    const int status = loop.run();
    reportApplied(loop.appliedCounts());
    if (options.saveImage) {
        saveImageFile(*options.imagePath, loop.image());
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const OptionError& error) {
        std::cerr << "tl7r-unit-sim: " << error.what() << "\nTry --help.\n";
        return 2;
    }
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    try {
        return runSimulator(options);
    } catch (const std::exception& error) {
        std::cerr << "tl7r-unit-sim: " << error.what() << '\n';
        return 1;
    }
}
