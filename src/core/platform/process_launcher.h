#pragma once

#include <optional>
#include <string>

namespace tl7r {

enum class LaunchErrorKind { NotFound, TooManyFiles, AccessDenied, NoMemory, NotExecutable, Other };

struct LaunchFailure {
    LaunchErrorKind kind = LaunchErrorKind::Other;
    // The platform's own description of the failure.
    std::string text;
};

// Starts another program, by name and without arguments, in place of this one.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Nothing on success: the caller then ends the program (an implementation that
    // replaces the process never returns at all).
    virtual std::optional<LaunchFailure> replaceWith(const std::string& program) = 0;
};

// For hosts that start no other program.
class NoProcessLauncher : public ProcessLauncher {
public:
    std::optional<LaunchFailure> replaceWith(const std::string&) override {
        return LaunchFailure{LaunchErrorKind::NotFound, "no program can be started here"};
    }
};

inline ProcessLauncher& noProcessLauncher() {
    static NoProcessLauncher launcher;
    return launcher;
}

} // namespace tl7r
