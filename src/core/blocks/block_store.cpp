#include "core/blocks/block_store.h"

#include "core/settings/default_settings_image.h"
#include "core/settings/settings_backup.h"

#include <algorithm>
#include <system_error>

namespace tl7r {
namespace {

namespace fs = std::filesystem;

// Makes the default image when the file is not there. True in result.fileWasMissing when
// it did; a failure names what could not be made.
SettingsFileResult ensureFile(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() != fs::file_type::not_found) {
        SettingsFileResult there;
        there.file = file;
        return there;
    }
    SettingsFileResult made = WriteWholeSettingsFile(file, DefaultSettingsImage());
    made.fileWasMissing = true;
    return made;
}

// The file as one whole image, made the default one first when missing. A short, long or
// special file is refused before anything is read from it or written into it: a block read
// past the end of a short file would be zeros, and a block written into one would make a
// file that no whole-image command takes.
SettingsFileResult wholeFile(const fs::path& file, SettingsImage& image) {
    const SettingsFileResult made = ensureFile(file);
    if (!made) {
        return made;
    }
    SettingsFileResult read = ReadWholeSettingsFile(file, image);
    read.fileWasMissing = made.fileWasMissing;
    return read;
}

// The whole image goes back at once, so a crash or a full disk never leaves half a block,
// and a link at the file's name writes its target.
SettingsFileResult saveRegion(const fs::path& file, BlockId id,
                              std::span<const std::uint8_t> region, const LocalDateTime* now) {
    SettingsImage image{};
    const SettingsFileResult read = wholeFile(file, image);
    if (!read) {
        return read;
    }
    fs::path backup;
    // A default file made just now holds nothing worth a copy.
    if (now != nullptr && !read.fileWasMissing) {
        const SettingsBackup kept = BackUpSettingsFile(file, *now, BackupKeeping::OncePerDay);
        if (!kept.ok()) {
            SettingsFileResult refused;
            refused.failure = SettingsFileFailure::CannotBackUp;
            refused.file = file;
            refused.backup = kept.path;
            refused.cause = kept.error;
            return refused;
        }
        backup = kept.path;
    }
    const BlockPlace place = PlaceOf(id);
    std::copy_n(region.begin(), std::min(region.size(), place.size),
                image.begin() + static_cast<std::ptrdiff_t>(place.offset));
    SettingsFileResult saved = WriteWholeSettingsFile(file, image);
    if (saved.failure == SettingsFileFailure::CannotCreateFile) {
        saved.failure = SettingsFileFailure::CannotWriteFile;
    }
    saved.fileWasMissing = read.fileWasMissing;
    saved.backup = backup;
    return saved;
}

} // namespace

SettingsFileResult SaveBlock(const fs::path& file, BlockId id,
                             std::span<const std::uint8_t> region) {
    return saveRegion(file, id, region, nullptr);
}

SettingsFileResult SaveBlock(const fs::path& file, BlockId id, std::span<const std::uint8_t> region,
                             const LocalDateTime& now) {
    return saveRegion(file, id, region, &now);
}

SettingsFileResult LoadBlock(const fs::path& file, BlockId id, std::vector<std::uint8_t>& region) {
    SettingsImage image{};
    SettingsFileResult read = wholeFile(file, image);
    if (!read) {
        return read;
    }
    const BlockPlace place = PlaceOf(id);
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(place.offset);
    region.assign(from, from + static_cast<std::ptrdiff_t>(place.size));
    return read;
}

} // namespace tl7r
