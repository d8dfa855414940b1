#include "core/platform/whole_writes.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tl7r {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
using Descriptor = int;
using FileSize = __int64;

Descriptor openForAppend(const fs::path& file) {
    return ::_wopen(file.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}
Descriptor createNew(const fs::path& file) {
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}
bool sizeOf(Descriptor fd, FileSize& size) {
    struct _stati64 status {};
    if (::_fstati64(fd, &status) != 0) {
        return false;
    }
    size = status.st_size;
    return true;
}
long long writeOnce(Descriptor fd, const void* data, std::size_t count) {
    return ::_write(fd, data, static_cast<unsigned int>(count));
}
void cutBack(Descriptor fd, FileSize size) {
    ::_chsize_s(fd, size);
}
bool flushToDisk(Descriptor fd) {
    return ::_commit(fd) == 0;
}
void closeFile(Descriptor fd) {
    ::_close(fd);
}
void flushFolder(const fs::path&) {}
long processId() {
    return ::_getpid();
}
#else
using Descriptor = int;
using FileSize = off_t;

Descriptor openForAppend(const fs::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}
Descriptor createNew(const fs::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
bool sizeOf(Descriptor fd, FileSize& size) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    size = status.st_size;
    return true;
}
long long writeOnce(Descriptor fd, const void* data, std::size_t count) {
    ssize_t written = 0;
    do {
        written = ::write(fd, data, count);
    } while (written < 0 && errno == EINTR);
    return written;
}
void cutBack(Descriptor fd, FileSize size) {
    [[maybe_unused]] const int ignored = ::ftruncate(fd, size);
}
bool flushToDisk(Descriptor fd) {
    return ::fsync(fd) == 0;
}
void closeFile(Descriptor fd) {
    ::close(fd);
}
// The rename itself reaches the disk only with its folder.
void flushFolder(const fs::path& folder) {
    const Descriptor fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
long processId() {
    return static_cast<long>(::getpid());
}
#endif

// Unique among the writers of one machine: the process and a count within it.
fs::path temporaryBeside(const fs::path& file) {
    static std::atomic<unsigned long> counter{0};
    fs::path temporary = file;
    temporary += "." + std::to_string(processId()) + "-" + std::to_string(++counter) + ".tmp";
    return temporary;
}

// One write call for all the bytes; what a full disk took only in part is taken back.
bool writeWhole(Descriptor fd, FileSize sizeBefore, std::string_view bytes) {
    const long long written = writeOnce(fd, bytes.data(), bytes.size());
    if (written == static_cast<long long>(bytes.size())) {
        return true;
    }
    if (written > 0) {
        cutBack(fd, sizeBefore);
    }
    return false;
}

} // namespace

AppendOutcome AppendWhole(const fs::path& file, std::string_view headerWhenEmpty,
                          std::string_view bytes) {
    std::error_code error;
    const bool existed = fs::exists(file, error);
    const Descriptor fd = openForAppend(file);
    if (fd < 0) {
        return existed ? AppendOutcome::CannotOpen : AppendOutcome::CannotCreate;
    }
    FileSize size = 0;
    if (!sizeOf(fd, size)) {
        closeFile(fd);
        return AppendOutcome::CannotWrite;
    }
    std::string whole;
    if (size == 0 && !headerWhenEmpty.empty()) {
        whole.reserve(headerWhenEmpty.size() + bytes.size());
        whole.append(headerWhenEmpty).append(bytes);
        bytes = whole;
    }
    const bool written = writeWhole(fd, size, bytes);
    closeFile(fd);
    return written ? AppendOutcome::Appended : AppendOutcome::CannotWrite;
}

bool ReplaceWhole(const fs::path& file, std::span<const std::uint8_t> bytes) {
    const fs::path temporary = temporaryBeside(file);
    const Descriptor fd = createNew(temporary);
    if (fd < 0) {
        return false;
    }
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool stored = writeWhole(fd, 0, view) && flushToDisk(fd);
    closeFile(fd);
    std::error_code error;
    if (!stored) {
        fs::remove(temporary, error);
        return false;
    }
    fs::rename(temporary, file, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    flushFolder(file.parent_path());
    return true;
}

} // namespace tl7r
