/*
 * Creates a symlink for the lifetime of the object, clearing an older link first and removing its
 * own at the end only if it still points at the same target.
 */
#include "symlink_guard.h"

#include <array>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tl7r::sim {

namespace {

void removeStaleSymlink(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself; stat would follow it, report a dangling link as missing, and
    // leave symlink() to fail on the taken name.
    if (lstat(path.c_str(), &info) != 0) {
        return; // nothing there yet
    }
    if (!S_ISLNK(info.st_mode)) {
        throw std::runtime_error("--link: " + path + " exists and is not a symlink");
    }
    if (unlink(path.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "unlink " + path);
    }
}

} // namespace

SymlinkGuard::SymlinkGuard(std::string linkPath, std::string target)
    : linkPath_(std::move(linkPath)), target_(std::move(target)) {
    removeStaleSymlink(linkPath_);
    if (symlink(target_.c_str(), linkPath_.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "symlink " + linkPath_);
    }
}

// Another simulator may have taken the name over meanwhile; its link is left alone.
bool SymlinkGuard::stillOurs() const {
    std::array<char, 4096> buffer{};
    const ssize_t n = readlink(linkPath_.c_str(), buffer.data(), buffer.size());
    // readlink adds no terminating null, so the length comes from n; a missing path or a non-link
    // gives -1 and counts as not ours.
    return n >= 0 && std::string(buffer.data(), static_cast<std::size_t>(n)) == target_;
}

SymlinkGuard::~SymlinkGuard() {
    if (stillOurs()) {
        unlink(linkPath_.c_str());
    }
}

} // namespace tl7r::sim
