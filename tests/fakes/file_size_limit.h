#pragma once

#include <csignal>
#include <cstdint>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace tl7r::test {

#ifdef _WIN32
// Windows has no per-process limit on file size: tests of a full disk skip there.
inline constexpr bool kFileSizeLimits = false;
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uintmax_t) {}
};
#else
inline constexpr bool kFileSizeLimits = true;

// Sets how far this process may grow a file, the way a full disk stops it: a write that
// would pass the limit is taken only in part, the next one not at all.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uintmax_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};
#endif

} // namespace tl7r::test
