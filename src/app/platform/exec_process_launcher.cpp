/*
 * Starts another program in place of this one through the platform's exec call, and sorts a
 * failure into a kind the caller can act on, together with the system's own text.
 */
#include "app/platform/exec_process_launcher.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <process.h>
#define TL7R_EXECVP _execvp
#else
#include <unistd.h>
#define TL7R_EXECVP execvp
#endif

namespace tl7r::app {
namespace {

LaunchErrorKind kindOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return LaunchErrorKind::NotFound;
    case EMFILE:
    case ENFILE:
        return LaunchErrorKind::TooManyFiles;
    case EACCES:
    case EPERM:
        return LaunchErrorKind::AccessDenied;
    case ENOMEM:
    case E2BIG:
        return LaunchErrorKind::NoMemory;
    case ENOEXEC:
        return LaunchErrorKind::NotExecutable;
    default:
        return LaunchErrorKind::Other;
    }
}

} // namespace

std::optional<LaunchFailure> ExecProcessLauncher::replaceWith(const std::string& program) {
    // The argument array needs writable characters, so the const name is copied.
    std::string name = program;
    // The program gets its own name as the only argument; the null ends the list.
    char* const arguments[] = {name.data(), nullptr};
    TL7R_EXECVP(name.c_str(), arguments);
    // Only a failed start comes back here.
    const int error = errno;
    return LaunchFailure{kindOf(error), std::strerror(error)};
}

} // namespace tl7r::app
