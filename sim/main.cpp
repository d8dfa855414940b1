#include "image_file.h"
#include "options.h"
#include "pty_endpoint.h"
#include "shutdown_signal.h"
#include "sim_loop.h"
#include "symlink_guard.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tl7r::sim;

int runSimulator(const Options& options) {
    ShutdownSignal shutdown;
    PtyEndpoint line;
    std::unique_ptr<SymlinkGuard> link;
    if (options.linkPath) {
        link = std::make_unique<SymlinkGuard>(*options.linkPath, line.slavePath());
    }
    // Announced only once the link exists: whoever reads this line may open either name.
    std::cout << "PTY " << line.slavePath() << std::endl;
    SimulatorLoop loop(options, line, shutdown);
    const int status = loop.run();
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
