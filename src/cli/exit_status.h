// How tl7r-cli ends, as scripts see it, and the error that carries it out of a command.
#pragma once

#include <stdexcept>
#include <string>

namespace tl7r::cli {

enum class ExitStatus : int {
    done = 0,
    usage = 1,
    portUnavailable = 2,
    noAnswer = 3,
    refused = 4, // an error answer, or an answer that does not confirm the request
    // The unit's image and the file differ (diff-image); the same status as a refusal, so
    // scripts that test for 4 after compare-image keep working.
    imagesDiffer = 4,
    fileError = 5,
};

class CliError : public std::runtime_error {
public:
    CliError(ExitStatus status, const std::string& message)
        : std::runtime_error(message), status_(status) {}

    ExitStatus status() const { return status_; }

private:
    ExitStatus status_;
};

inline CliError usageError(const std::string& message) {
    return CliError(ExitStatus::usage, message);
}

} // namespace tl7r::cli
