// A symlink with a fixed name that points at the pty for as long as the simulator runs,
// so the configurator can be given a stable port name.
#pragma once

#include <string>

namespace tl7r::sim {

class SymlinkGuard {
public:
    // Replaces an existing symlink at linkPath; refuses to replace anything else.
    // Throws std::system_error or std::runtime_error.
    SymlinkGuard(std::string linkPath, std::string target);
    ~SymlinkGuard();
    SymlinkGuard(const SymlinkGuard&) = delete;
    SymlinkGuard& operator=(const SymlinkGuard&) = delete;

private:
    bool stillOurs() const;

    std::string linkPath_;
    std::string target_;
};

} // namespace tl7r::sim
