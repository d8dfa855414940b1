/*
 * Keeps dated copies of a settings file in a folder beside it, with the copies' names as the sole
 * record: there is no index, so what the name builder writes the name parser must be able to read
 * back. Making a copy checks the source, may look for a copy of the same day, checks the folder,
 * reads the bytes, writes them under the first free name and then removes the surplus. Listing,
 * pruning and the once-a-day test share one sorted scan of the folder. Filesystem failures come
 * back as error codes in the result.
 */
#include "core/settings/settings_backup.h"

#include "core/platform/file_paths.h"
#include "core/platform/whole_writes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <tuple>

namespace tl7r {
namespace {

namespace fs = std::filesystem;

// A settings file is one image; anything far larger is not one and is not worth a copy.
constexpr std::uintmax_t kLargestCopied = 1U << 20;
// Copies in one second beyond this say the clock is stuck, not that the engineer is fast.
constexpr int kMostInOneSecond = 1000;
constexpr std::size_t kStampLength = 15; // YYYYMMDD-HHMMSS
// The date digits fill indexes 0 to 7, so the hyphen sits at index 8 and the time starts at 9.
constexpr std::size_t kDateLength = 8;

std::string stamp(const LocalDateTime& t) {
    char text[32]{};
    // The remainders hold each field to its width, so the text has the 15 characters that
    // parseCopy slices by position. Fixed width also makes text order equal time order.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year % 10000, t.month % 100,
                  t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
    return text;
}

// True for empty text, so callers settle the length first. Comparing with '0' and '9' keeps the
// locale out of it.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct CopyName {
    std::string stamp;
    int sequence = 1;
    fs::path path;
    LocalDateTime time;
};

// std::stoi throws on text without a leading number, so this is called only after the digits have
// been checked.
int numberAt(const std::string& text, std::size_t from, std::size_t count) {
    return std::stoi(text.substr(from, count));
}

// A stamp of digits that is no time of day on the calendar is no copy of ours either.
std::optional<LocalDateTime> timeOfStamp(const std::string& when) {
    LocalDateTime time;
    time.year = numberAt(when, 0, 4);
    time.month = numberAt(when, 4, 2);
    time.day = numberAt(when, 6, 2);
    time.hour = numberAt(when, 9, 2);
    time.minute = numberAt(when, 11, 2);
    time.second = numberAt(when, 13, 2);
    // 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (time.year % 4 == 0 && time.year % 100 != 0) || time.year % 400 == 0;
    const int monthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before the day because it indexes monthDays: month 00 or 13 would read
    // outside the array. The time fields need no lower bound, since they come from digits alone.
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > monthDays[time.month - 1] ||
        time.hour > 23 || time.minute > 59 || time.second > 59) {
        return std::nullopt;
    }
    return time;
}

// "<stem>.<stamp>[-n]<extension>" for this file, or nothing for any other name.
std::optional<CopyName> parseCopy(const fs::path& file, const fs::path& candidate) {
    // The dot belongs to the prefix, so a longer stem that merely begins with this one does not
    // match.
    const std::string stem = Utf8OfPath(file.stem()) + ".";
    const std::string extension = Utf8OfPath(file.extension());
    const std::string name = Utf8OfPath(candidate.filename());
    // The length is checked first so that prefix, stamp and extension cannot overlap. Without it
    // the subtraction below could wrap around for a short name.
    if (name.size() < stem.size() + kStampLength + extension.size() || !name.starts_with(stem) ||
        !name.ends_with(extension)) {
        return std::nullopt;
    }
    const std::string middle =
        name.substr(stem.size(), name.size() - stem.size() - extension.size());
    const std::string when = middle.substr(0, kStampLength);
    // The length check above makes the stamp exactly 15 characters long, so the hyphen's index
    // exists.
    if (!allDigits(when.substr(0, kDateLength)) || when[kDateLength] != '-' ||
        !allDigits(when.substr(kDateLength + 1))) {
        return std::nullopt;
    }
    const std::optional<LocalDateTime> time = timeOfStamp(when);
    if (!time) {
        return std::nullopt;
    }
    CopyName copy{when, 1, candidate, *time};
    if (middle.size() == kStampLength) {
        return copy;
    }
    const std::string suffix = middle.substr(kStampLength);
    // A hyphen and one to four digits: enough for the highest sequence tried, 1000, and short
    // enough that std::stoi cannot overflow.
    if (suffix.size() < 2 || suffix.size() > 5 || suffix[0] != '-' ||
        !allDigits(suffix.substr(1))) {
        return std::nullopt;
    }
    copy.sequence = std::stoi(suffix.substr(1));
    // "-1" is never written: the first copy of a second has no suffix.
    if (copy.sequence < 2) {
        return std::nullopt;
    }
    return copy;
}

// A missing folder, or a link in its place, gives an empty list. If the scan fails partway, the
// copies found so far are returned.
std::vector<CopyName> copiesOf(const fs::path& file) {
    std::vector<CopyName> copies;
    std::error_code error;
    const fs::path folder = SettingsBackupFolder(file);
    if (!fs::is_directory(fs::symlink_status(folder, error))) {
        return copies;
    }
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        // is_regular_file follows links, so a link to a regular file has to be excluded
        // separately.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) {
            continue;
        }
        if (auto copy = parseCopy(file, it->path())) {
            copies.push_back(std::move(*copy));
        }
    }
    // The sequence is compared as a number, so "-10" comes after "-2"; as text it would come
    // before. Pruning relies on this oldest-first order.
    std::sort(copies.begin(), copies.end(), [](const CopyName& a, const CopyName& b) {
        return std::tie(a.stamp, a.sequence) < std::tie(b.stamp, b.sequence);
    });
    return copies;
}

// The folder itself, never a link to one: a link could send copies, and the removal of old
// ones, anywhere.
std::error_code ensureRealFolder(const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    // The type is tested before the error code, because the status call may set an error for a
    // name that is simply absent.
    if (status.type() == fs::file_type::not_found) {
        fs::create_directories(folder, error);
        // The last test of error sees the value the status call has just set, so a reason from the
        // system is not overwritten by not_a_directory.
        if (!error && !fs::is_directory(fs::symlink_status(folder, error)) && !error) {
            error = std::make_error_code(std::errc::not_a_directory);
        }
        return error;
    }
    if (!error && !fs::is_directory(status)) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    return error;
}

// A file that has shrunk since its size was taken fails with io_error, so a partial read does not
// become a copy. An empty file succeeds with no bytes.
std::optional<std::vector<std::uint8_t>> readAll(const fs::path& file, std::uintmax_t size,
                                                 std::error_code& error) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        error = {errno, std::generic_category()};
        return std::nullopt;
    }
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        error = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    return bytes;
}

// Copies come oldest first, so the surplus is at the front: with 21 copies and 20 kept, the first
// one goes.
void prune(const fs::path& file) {
    std::vector<CopyName> copies = copiesOf(file);
    if (copies.size() <= kKeptSettingsBackups) {
        return;
    }
    const auto surplus = static_cast<std::ptrdiff_t>(copies.size() - kKeptSettingsBackups);
    for (auto it = copies.begin(); it != copies.begin() + surplus; ++it) {
        std::error_code error;
        // A failed removal is ignored, as the new copy is already made; the leftover is counted
        // again at the next pruning.
        fs::remove(it->path, error);
    }
}

} // namespace

fs::path SettingsBackupFolder(const fs::path& file) {
    return file.parent_path() / kSettingsBackupFolder;
}

// The mirror of parseCopy: a change to the format here alone would hide new copies from listing,
// pruning and the once-a-day test.
fs::path SettingsBackupName(const fs::path& file, const LocalDateTime& when, int sequence) {
    std::string name = Utf8OfPath(file.stem()) + "." + stamp(when);
    if (sequence > 1) {
        name += "-" + std::to_string(sequence);
    }
    return SettingsBackupFolder(file) / PathFromUtf8(name + Utf8OfPath(file.extension()));
}

SettingsBackup BackUpSettingsFile(const fs::path& file, const LocalDateTime& now,
                                  BackupKeeping keeping) {
    const fs::path folder = SettingsBackupFolder(file);
    const auto failed = [&](std::error_code cause) {
        return SettingsBackup{SettingsBackup::Outcome::Failed, folder, cause};
    };
    std::error_code error;
    // This status follows links, so for a link the type checked is that of its target.
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) {
        return {SettingsBackup::Outcome::NotNeeded, {}, {}};
    }
    if (error) {
        return failed(error);
    }
    if (!fs::is_regular_file(status)) {
        return failed(std::make_error_code(std::errc::invalid_argument));
    }
    if (keeping == BackupKeeping::OncePerDay) {
        // Only the eight date digits are compared, so a copy from any time of the same day is
        // enough.
        const std::string today = stamp(now).substr(0, kDateLength);
        const std::vector<CopyName> copies = copiesOf(file);
        if (std::any_of(copies.begin(), copies.end(),
                        [&](const CopyName& copy) { return copy.stamp.starts_with(today); })) {
            return {SettingsBackup::Outcome::NotNeeded, {}, {}};
        }
    }
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        return failed(error);
    }
    if (size > kLargestCopied) {
        return failed(std::make_error_code(std::errc::file_too_large));
    }
    // The folder is made only after the source has passed its checks, so a refused file leaves no
    // empty folder behind.
    if (const std::error_code folderError = ensureRealFolder(folder)) {
        return failed(folderError);
    }
    const auto bytes = readAll(file, size, error);
    if (!bytes) {
        return failed(error);
    }
    for (int sequence = 1; sequence <= kMostInOneSecond; ++sequence) {
        const fs::path name = SettingsBackupName(file, now, sequence);
        // Looking at the name without following it makes even a dangling link count as taken. With
        // the plain name and "-2" in use, the third attempt writes "-3".
        if (fs::symlink_status(name, error).type() != fs::file_type::not_found) {
            continue;
        }
        if (const WholeReplacement copied = ReplaceWholeFile(name, *bytes); !copied) {
            return failed(copied.error);
        }
        // Pruning comes after the write, so a copy that fails does not cost an older one.
        prune(file);
        return {SettingsBackup::Outcome::Made, name, {}};
    }
    return failed(std::make_error_code(std::errc::file_exists));
}

std::vector<fs::path> SettingsBackups(const fs::path& file) {
    std::vector<fs::path> paths;
    for (CopyName& copy : copiesOf(file)) {
        paths.push_back(std::move(copy.path));
    }
    return paths;
}

std::vector<SettingsBackupCopy> ListSettingsBackups(const fs::path& file) {
    std::vector<SettingsBackupCopy> listed;
    std::vector<CopyName> copies = copiesOf(file);
    // Walks the oldest-first list backwards to give newest first.
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        SettingsBackupCopy copy{std::move(it->path), it->time, it->sequence, std::nullopt};
        std::error_code error;
        if (const std::uintmax_t size = fs::file_size(copy.path, error); !error) {
            copy.size = size;
        }
        listed.push_back(std::move(copy));
    }
    return listed;
}

bool IsSettingsBackupOf(const fs::path& file, const fs::path& candidate) {
    // The folders are compared as normalized text, without asking the disk, so the answer does not
    // depend on the candidate existing.
    return candidate.parent_path().lexically_normal() ==
               SettingsBackupFolder(file).lexically_normal() &&
           parseCopy(file, candidate).has_value();
}

// Judges the name alone; the candidate's folder plays no part, unlike in IsSettingsBackupOf.
std::optional<LocalDateTime> SettingsBackupTime(const fs::path& file, const fs::path& candidate) {
    if (const std::optional<CopyName> copy = parseCopy(file, candidate)) {
        return copy->time;
    }
    return std::nullopt;
}

} // namespace tl7r
