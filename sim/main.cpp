#include "image_file.h"
#include "options.h"
#include "plug_signal.h"
#include "pty_endpoint.h"
#include "shutdown_signal.h"
#include "sim_loop.h"
#include "symlink_guard.h"
#include "tcp_line.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tl7r::sim;

// The line as the PC reaches it, which an unplug takes away and a replug gives back.
class Cable {
public:
    virtual ~Cable() = default;

    // What the loop talks over now; null while unplugged or while no client is connected.
    virtual LineEndpoint* line() const = 0;
    virtual bool plugged() const = 0;
    virtual void unplug() = 0;
    virtual void plugIn() = 0;
    // Hooks the cable's own descriptors into the loop.
    virtual void attach(SimulatorLoop&) {}
};

// A pty and its link.
class PtyCable : public Cable {
public:
    explicit PtyCable(const Options& options) : options_(options) { plugIn(); }

    LineEndpoint* line() const override { return line_.get(); }
    bool plugged() const override { return line_ != nullptr; }

    void unplug() override {
        link_.reset(); // the name goes first, as a vanished device's node does
        line_.reset();
        std::cout << "UNPLUGGED" << std::endl;
    }

    // A new pty under the same link; never the old one's name, as a USB adapter plugged in
    // again often gets another.
    void plugIn() override {
        auto line = std::make_unique<PtyEndpoint>(options_.baud);
        if (line->slavePath() == lastPath_) {
            auto other = std::make_unique<PtyEndpoint>(options_.baud);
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

// The line served on a TCP socket, one client at a time. Unplugged, the simulator stops
// listening, so a client is refused as by a gateway switched off; plugged in again, it
// listens on the same port.
class TcpCable : public Cable {
public:
    explicit TcpCable(const Options& options) : options_(options), address_(*options.listen) {
        plugIn();
    }

    LineEndpoint* line() const override { return client_.get(); }
    bool plugged() const override { return listener_ != nullptr; }

    void unplug() override {
        client_.reset();
        listener_.reset();
        std::cout << "UNPLUGGED" << std::endl;
    }

    void plugIn() override {
        listener_ = std::make_unique<TcpListener>(address_);
        address_.port = listener_->port(); // a free port once chosen stays this run's port
        std::cout << "LISTEN " << listener_->url() << std::endl;
    }

    void attach(SimulatorLoop& loop) override {
        loop.watch([this] { return listener_ != nullptr ? listener_->fd() : -1; },
                   [this, &loop] { letIn(loop); });
        loop.onLineClosed([this] {
            trace("client left");
            client_.reset();
        });
    }

private:
    // A second client is refused while the first stays; one that has left but not yet been
    // noticed makes way for it.
    void letIn(SimulatorLoop& loop) {
        auto client = listener_->accept();
        if (client == nullptr) {
            return;
        }
        if (client_ != nullptr && !client_->hasLeft()) {
            trace("second client refused");
            return;
        }
        loop.setLine(client.get());
        client_ = std::move(client);
        trace("client connected");
    }

    void trace(const char* text) const {
        if (options_.verbose) {
            std::cerr << text << '\n';
        }
    }

    const Options& options_;
    ListenAddress address_;
    std::unique_ptr<TcpListener> listener_;
    std::unique_ptr<TcpConnection> client_;
};

// How often each unit carried out each command, so a test can tell whether a request that
// changes the unit went out once or again.
void reportApplied(const SimulatorLoop& loop) {
    for (std::size_t index = 0; index < loop.unitCount(); ++index) {
        const UnitModel& unit = loop.unit(index);
        if (unit.appliedCounts().empty()) {
            continue;
        }
        std::cerr << "applied";
        if (loop.unitCount() > 1) {
            std::cerr << " at address " << unsigned{unit.address()};
        }
        std::cerr << ":";
        for (const auto& [command, times] : unit.appliedCounts()) {
            std::cerr << " CMD" << unsigned{command} << "=" << times;
        }
        std::cerr << std::endl;
    }
}

std::unique_ptr<Cable> makeCable(const Options& options) {
    if (options.listen) {
        return std::make_unique<TcpCable>(options);
    }
    return std::make_unique<PtyCable>(options);
}

int runSimulator(const Options& options) {
    ShutdownSignal shutdown;
    PlugSignal plug;
    const auto cable = makeCable(options);
    SimulatorLoop loop(options, cable->line(), shutdown);
    cable->attach(loop);
    loop.watch(plug.fd(), [&] {
        for (const PlugEvent event : plug.take()) {
            if (event == PlugEvent::Unplug && cable->plugged()) {
                loop.setLine(nullptr);
                cable->unplug();
            } else if (event == PlugEvent::Replug && !cable->plugged()) {
                cable->plugIn();
                loop.setLine(cable->line());
            }
        }
    });
    const int status = loop.run();
    reportApplied(loop);
    if (options.saveImage) {
        for (std::size_t index = 0; index < loop.unitCount(); ++index) {
            saveImageFile(*options.imagePathOf(index), loop.unit(index).image());
        }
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
