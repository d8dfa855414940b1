// SIGUSR1 and SIGUSR2 as pulling the cable out and plugging it in again, turned into a
// readable descriptor like the shutdown signals, so tests can take the line away and give
// it back without a control channel of their own.
#pragma once

#include <vector>

namespace tl7r::sim {

enum class PlugEvent { Unplug, Replug };

class PlugSignal {
public:
    // Installs the handlers; only one instance may exist at a time.
    PlugSignal();
    ~PlugSignal();
    PlugSignal(const PlugSignal&) = delete;
    PlugSignal& operator=(const PlugSignal&) = delete;

    int fd() const;
    // The signals that came since the last call, oldest first.
    std::vector<PlugEvent> take();
};

} // namespace tl7r::sim
