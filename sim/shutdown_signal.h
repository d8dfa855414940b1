// SIGINT and SIGTERM turned into a readable descriptor, so the poll loop wakes up for them
// without a race between checking a flag and going to sleep.
#pragma once

namespace tl7r::sim {

class ShutdownSignal {
public:
    // Installs the handlers; only one instance may exist at a time.
    ShutdownSignal();
    ~ShutdownSignal();
    ShutdownSignal(const ShutdownSignal&) = delete;
    ShutdownSignal& operator=(const ShutdownSignal&) = delete;

    int fd() const;
    bool raised() const;
};

} // namespace tl7r::sim
