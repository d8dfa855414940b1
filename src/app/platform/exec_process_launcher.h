#pragma once

#include "core/platform/process_launcher.h"

namespace tl7r::app {

// Replaces this process with the named program, looked up on the PATH, so the
// programmer takes over the serial line the configurator has just let go of.
class ExecProcessLauncher final : public ProcessLauncher {
public:
    std::optional<LaunchFailure> replaceWith(const std::string& program) override;
};

} // namespace tl7r::app
