#include "core/blocks/block_store.h"

#include "core/settings/default_settings_image.h"
#include "core/settings/settings_backup.h"

#include <fstream>
#include <system_error>

namespace tl7r {
namespace {

namespace fs = std::filesystem;

SettingsFileResult outcome(const fs::path& file, SettingsFileFailure failure, bool missing) {
    SettingsFileResult result;
    result.failure = failure;
    result.fileWasMissing = missing;
    result.file = file;
    return result;
}

// Makes the default image when the file is not there. True in result.fileWasMissing when
// it did; a failure names what could not be made.
SettingsFileResult ensureFile(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() != fs::file_type::not_found) {
        return outcome(file, SettingsFileFailure::None, false);
    }
    SettingsFileResult made = WriteWholeSettingsFile(file, DefaultSettingsImage());
    made.fileWasMissing = true;
    return made;
}

} // namespace

SettingsFileResult SaveBlock(const fs::path& file, BlockId id,
                             std::span<const std::uint8_t> region) {
    SettingsFileResult made = ensureFile(file);
    if (!made) {
        return made;
    }
    const bool missing = made.fileWasMissing;
    // In place, so the rest of the file keeps what it held.
    std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!stream.is_open()) {
        return outcome(file, SettingsFileFailure::CannotWriteFile, missing);
    }
    stream.seekp(static_cast<std::streamoff>(PlaceOf(id).offset));
    stream.write(reinterpret_cast<const char*>(region.data()),
                 static_cast<std::streamsize>(region.size()));
    stream.close();
    if (!stream) {
        return outcome(file, SettingsFileFailure::CannotWriteFile, missing);
    }
    return outcome(file, SettingsFileFailure::None, missing);
}

SettingsFileResult SaveBlock(const fs::path& file, BlockId id, std::span<const std::uint8_t> region,
                             const LocalDateTime& now) {
    const SettingsBackup kept = BackUpSettingsFile(file, now, BackupKeeping::OncePerDay);
    if (!kept.ok()) {
        SettingsFileResult refused = outcome(file, SettingsFileFailure::CannotBackUp, false);
        refused.backup = kept.path;
        return refused;
    }
    SettingsFileResult saved = SaveBlock(file, id, region);
    saved.backup = kept.path;
    return saved;
}

SettingsFileResult LoadBlock(const fs::path& file, BlockId id, std::vector<std::uint8_t>& region) {
    SettingsFileResult made = ensureFile(file);
    if (!made) {
        return made;
    }
    const BlockPlace place = PlaceOf(id);
    region.assign(place.size, 0);
    SettingsFileResult read = ReadSettingsBlock(file, place.offset, region);
    read.fileWasMissing = made.fileWasMissing;
    return read;
}

} // namespace tl7r
