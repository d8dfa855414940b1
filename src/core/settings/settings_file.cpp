/*
 * Reads, checks and writes settings files, and words the results for the user. Reads first make
 * sure the name holds a regular file; writes replace the whole file, even when one block changes.
 * Both return a SettingsFileResult, which the message functions turn into text, so the file
 * operations themselves show no prompts. Overloads taking a folder and an address build the file
 * name, and those that read create a default file when none is there. Writers given a time back up
 * the old file first and stop if that fails.
 */
#include "core/settings/settings_file.h"

#include "core/foundation/handler_guard.h"
#include "core/platform/whole_writes.h"
#include "core/settings/settings_backup.h"

#include <cerrno>
#include <fstream>
#include <ios>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

namespace tl7r {
namespace {

namespace fs = std::filesystem;

// Fills in just the failure, the file and the cause; size, written, backup and fileWasMissing are
// added by the functions that know them.
SettingsFileResult outcome(const fs::path& file, SettingsFileFailure failure,
                           std::error_code cause = {}) {
    SettingsFileResult result;
    result.failure = failure;
    result.file = file;
    result.cause = cause;
    return result;
}

// Accepts a link to a folder, unlike the check made for the backup folder. An empty result means
// the folder is there.
std::error_code ensureFolder(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return {};
    }
    // Reuses error, so whatever the first look left in it does not leak into the result.
    fs::create_directories(folder, error);
    // The second test of error sees what is_directory has just stored, so a reason from the system
    // is kept in preference to not_a_directory.
    if (!error && !fs::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    return error;
}

// A reader of the settings file never sees a half-written image: the bytes go to a
// neighbour first, and the rename that puts them in place is all or nothing. A link at
// the file's name stays a link; its target gets the bytes.
SettingsFileResult replaceFile(const fs::path& file, std::span<const std::uint8_t> bytes,
                               SettingsFileFailure failure) {
    // The caller passes the failure to report, because only it knows whether the file was being
    // created or changed.
    const WholeReplacement replaced = ReplaceWholeFile(file, bytes);
    SettingsFileResult result =
        outcome(file, replaced ? SettingsFileFailure::None : failure, replaced.error);
    // Copied on failure as well, so the error message can name the target of a link.
    result.written = replaced.written;
    return result;
}

// Why a file is not opened at all, or nothing when it is a regular file. A directory opens as
// a stream on some systems and then reads as empty; a pipe or a device would hold the reader
// until someone writes to it.
std::optional<SettingsFileResult> refusedUnopened(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // Absence is judged by type before the error is looked at, since the status call may set an
    // error for a missing name too; the other order could report a missing file as unreadable.
    if (status.type() == fs::file_type::not_found) {
        return outcome(file, SettingsFileFailure::Missing);
    }
    if (error) {
        return outcome(file, SettingsFileFailure::CannotRead, error);
    }
    if (!fs::is_regular_file(status)) {
        return outcome(file, SettingsFileFailure::NotAFile);
    }
    return std::nullopt;
}

// The file as it is, for a block written into it; a file that is not there reads as empty.
SettingsFileResult readExisting(const fs::path& file, std::vector<std::uint8_t>& bytes) {
    if (auto refused = refusedUnopened(file)) {
        // Absence is the one refusal turned into success, since a block may be the first thing
        // written to a new file.
        if (refused->failure != SettingsFileFailure::Missing) {
            return *refused;
        }
        bytes.clear();
        return outcome(file, SettingsFileFailure::None);
    }
    // Cleared so that a value left by an earlier call is not reported as the reason this opening
    // failed.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return outcome(file, SettingsFileFailure::CannotRead, {errno, std::generic_category()});
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return outcome(file, SettingsFileFailure::CannotRead,
                       std::make_error_code(std::errc::io_error));
    }
    return outcome(file, SettingsFileFailure::None);
}

} // namespace

// Address 5 gives KRT5_SETTINGS.BIN. std::to_string turns the byte into digits; appended directly
// it would become a single character.
fs::path SettingsFileName(const fs::path& folder, std::uint8_t address) {
    return folder / ("KRT" + std::to_string(address) + "_SETTINGS.BIN");
}

std::string MissingSettingsFileText(const fs::path& fileName) {
    return "Файл с настройками " + Utf8OfPath(fileName) +
           " отсутствует. Сейчас будут загружены настройки по умолчанию.";
}

// Falls back to the system's own wording for a cause that is not in the table.
std::string FileCauseText(const std::error_code& cause) {
    using std::errc;
    const std::pair<errc, const char*> known[] = {
        {errc::filename_too_long, "слишком длинное имя файла или пути"},
        {errc::no_such_file_or_directory, "нет такого каталога"},
        {errc::permission_denied, "нет прав доступа"},
        {errc::operation_not_permitted, "нет прав доступа"},
        {errc::no_space_on_device, "нет места на диске"},
        {errc::read_only_file_system, "диск доступен только для чтения"},
        {errc::not_a_directory, "часть пути не является каталогом"},
        {errc::is_a_directory, "на этом месте находится каталог"},
        {errc::too_many_symbolic_link_levels, "слишком много символических ссылок"},
        {errc::device_or_resource_busy, "файл занят"},
        {errc::io_error, "ошибка ввода-вывода"},
    };
    // Comparing with std::errc tests for an equivalent condition, so a code from the system
    // category can match as well as one from the generic category.
    for (const auto& [condition, text] : known) {
        if (cause == condition) {
            return text;
        }
    }
#ifdef EDQUOT
    // std::errc has no name for an exceeded quota, so the number is compared in both categories
    // that may carry it.
    if (cause == std::error_code(EDQUOT, std::generic_category()) ||
        cause == std::error_code(EDQUOT, std::system_category())) {
        return "превышена дисковая квота";
    }
#endif
    return cause.message();
}

// Has text only after a successful write that landed somewhere other than the name asked for, that
// is, through a link.
std::string SettingsFileWrittenText(const SettingsFileResult& result) {
    if (!result.ok() || result.written.empty() || result.written == result.file) {
        return {};
    }
    return "Настройки записаны в файл " + Utf8OfPath(result.written) +
           ", на который указывает ссылка " + Utf8OfPath(result.file) + ".";
}

// Returns empty text for success and for failures that the caller has to word, so callers test for
// emptiness before showing it.
std::string SettingsFileMessage(const SettingsFileResult& result) {
    // The fixed text first, then the file and what the system said of it.
    const auto withCause = [&](const std::string& text) {
        std::string full = text + "\n" + Utf8OfPath(result.file);
        if (!result.written.empty() && result.written != result.file) {
            full += " (ссылка на " + Utf8OfPath(result.written) + ")";
        }
        // A zero error code means no reason is known, and then the message ends with the path.
        if (result.cause) {
            full += ": " + FileCauseText(result.cause);
        }
        return full;
    };
    switch (result.failure) {
    case SettingsFileFailure::CannotCreateFolder:
        return withCause(kCannotCreateSettingsFolder);
    case SettingsFileFailure::CannotCreateFile:
        return withCause(kCannotCreateSettingsFile);
    case SettingsFileFailure::CannotWriteFile:
        return withCause(kCannotWriteSettingsFile);
    case SettingsFileFailure::CannotRead:
        // Without a reason from the system the caller words it.
        return result.cause ? withCause(kCannotReadSettingsFile) : std::string();
    case SettingsFileFailure::WrongSize:
        return "Файл с настройками " + Utf8OfPath(result.file) + " имеет размер " +
               std::to_string(result.size) + " байт, а должен иметь " +
               std::to_string(layout::kImageSize) + " байт. Файл не использован.";
    case SettingsFileFailure::NotAFile:
        return "Файл с настройками " + Utf8OfPath(result.file) +
               " не является обычным файлом. Файл не использован.";
    case SettingsFileFailure::CannotBackUp:
        return "Не удается сохранить резервную копию файла с настройками " +
               Utf8OfPath(result.file) + " в каталоге " + Utf8OfPath(result.backup) +
               (result.cause ? ": " + FileCauseText(result.cause) : std::string()) +
               ". Файл не изменен.";
    // Success, Missing and TooShort end up here and give empty text.
    default:
        return SettingsFileMessage(result.failure);
    }
}

std::string SettingsFileMessage(SettingsFileFailure failure) {
    // There is no default branch, so a compiler can warn when a new enumerator is left out.
    switch (failure) {
    case SettingsFileFailure::CannotCreateFolder:
        return kCannotCreateSettingsFolder;
    case SettingsFileFailure::CannotCreateFile:
        return kCannotCreateSettingsFile;
    case SettingsFileFailure::CannotWriteFile:
        return kCannotWriteSettingsFile;
    case SettingsFileFailure::None:
    case SettingsFileFailure::Missing:
    case SettingsFileFailure::TooShort:
    case SettingsFileFailure::CannotRead:
    case SettingsFileFailure::WrongSize:
    case SettingsFileFailure::NotAFile:
    case SettingsFileFailure::CannotBackUp:
        break;
    }
    return {};
}

// Unlike SettingsFileMessage, this has text for every failure, including a missing file and a
// short read, so a failed result does not go by in silence.
std::string ChosenSettingsFileMessage(const SettingsFileResult& result) {
    const std::string name = Utf8OfPath(result.file);
    switch (result.failure) {
    case SettingsFileFailure::None:
        return {};
    case SettingsFileFailure::Missing:
        return "Файл с настройками " + name + " не найден. Файл не использован.";
    case SettingsFileFailure::TooShort:
        // It shrank between the look at its size and the read.
        return std::string(kCannotReadSettingsFile) + "\n" + name + ": файл прочитан не полностью";
    default:
        break;
    }
    // Empty text is still possible here, for example for CannotRead without a cause; the general
    // wording below covers it.
    if (std::string text = SettingsFileMessage(result); !text.empty()) {
        return text;
    }
    return std::string(kCannotReadSettingsFile) + "\n" + name;
}

// The notice about a missing file comes first, and is shown even if creating the default then
// failed. An error and the notice about a link exclude each other, because the latter needs
// success. A false result may come without an error prompt, as for TooShort, so the caller must
// still look at it.
bool InformSettingsFileResult(Prompts& prompts, const SettingsFileResult& result) {
    if (result.fileWasMissing) {
        prompts.inform(kMessageCaption, MissingSettingsFileText(result.file),
                       PromptIcon::Information);
    }
    if (const std::string text = SettingsFileMessage(result); !text.empty()) {
        prompts.inform(kMessageCaption, text, PromptIcon::Error);
    }
    if (const std::string text = SettingsFileWrittenText(result); !text.empty()) {
        prompts.inform(kMessageCaption, text, PromptIcon::Information);
    }
    return result.ok();
}

// Reading can write: when the unit has no file, a default one is created and the block is then
// read from it.
SettingsFileResult ReadSettingsBlock(const fs::path& folder, std::uint8_t address,
                                     std::size_t offset, std::span<std::uint8_t> destination) {
    const fs::path fileName = SettingsFileName(folder, address);
    std::error_code error;
    const bool exists = fs::exists(fileName, error);
    // A file that is merely absent sets no error here. An error means its presence is unknown, and
    // going on could put defaults over settings that exist.
    if (error) {
        return outcome(fileName, SettingsFileFailure::CannotRead, error);
    }
    if (!exists) {
        SettingsFileResult created = CreateDefaultSettingsFile(folder, address);
        created.fileWasMissing = true;
        if (!created) {
            return created;
        }
    }
    SettingsFileResult result = ReadSettingsBlock(fileName, offset, destination);
    // The read made a fresh result, so the flag has to be set again for the user to be told.
    result.fileWasMissing = !exists;
    return result;
}

// The size of the file is not checked, only that the block is there in full. In a 110-byte file,
// 20 bytes at offset 100 yield 10 and give TooShort; destination may then be partly overwritten.
SettingsFileResult ReadSettingsBlock(const fs::path& file, std::size_t offset,
                                     std::span<std::uint8_t> destination) {
    if (auto refused = refusedUnopened(file)) {
        return *refused;
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return outcome(file, SettingsFileFailure::CannotRead, {errno, std::generic_category()});
    }
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(destination.data()),
            static_cast<std::streamsize>(destination.size()));
    if (in.gcount() != static_cast<std::streamsize>(destination.size())) {
        return outcome(file, SettingsFileFailure::TooShort);
    }
    return outcome(file, SettingsFileFailure::None);
}

// Does not open the file, so a wrong size is found before any content is read.
SettingsFileResult CheckWholeSettingsFile(const fs::path& file) {
    if (auto refused = refusedUnopened(file)) {
        return *refused;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        return outcome(file, SettingsFileFailure::CannotRead, error);
    }
    SettingsFileResult result =
        outcome(file, size == layout::kImageSize ? SettingsFileFailure::None
                                                 : SettingsFileFailure::WrongSize);
    // Kept for the message, which shows the actual size beside the required one.
    result.size = size;
    return result;
}

SettingsFileResult ReadWholeSettingsFile(const fs::path& file, SettingsImage& image) {
    const SettingsFileResult whole = CheckWholeSettingsFile(file);
    // A refusal here leaves image untouched; a short read further down may not.
    if (!whole) {
        return whole;
    }
    SettingsFileResult result = ReadSettingsBlock(file, 0, image);
    // The block read does not fill in the size, so it is carried over from the check.
    result.size = whole.size;
    return result;
}

SettingsFileResult ReadWholeSettingsFile(const fs::path& folder, std::uint8_t address,
                                         SettingsImage& image) {
    const fs::path fileName = SettingsFileName(folder, address);
    std::error_code error;
    const bool exists = fs::exists(fileName, error);
    // As in the block read, an unknown state must not lead to a default file being written.
    if (error) {
        return outcome(fileName, SettingsFileFailure::CannotRead, error);
    }
    if (!exists) {
        SettingsFileResult created = CreateDefaultSettingsFile(folder, address);
        created.fileWasMissing = true;
        if (!created) {
            return created;
        }
    }
    SettingsFileResult result = ReadWholeSettingsFile(fileName, image);
    result.fileWasMissing = !exists;
    return result;
}

// Reads the file, changes the block in memory and replaces the whole file. No backup is made here.
SettingsFileResult WriteSettingsBlock(const fs::path& folder, std::uint8_t address,
                                      std::size_t offset, std::span<const std::uint8_t> source) {
    const fs::path fileName = SettingsFileName(folder, address);
    if (const std::error_code error = ensureFolder(folder)) {
        return outcome(fileName, SettingsFileFailure::CannotCreateFolder, error);
    }
    // The rest of the file keeps what it held; the whole of it is then put in place at once.
    std::vector<std::uint8_t> bytes;
    if (SettingsFileResult read = readExisting(fileName, bytes); !read) {
        // The caller asked for a write, so a failed read is reported as a failed write with its
        // cause kept. NotAFile stays, since it has its own message.
        if (read.failure != SettingsFileFailure::NotAFile) {
            read.failure = SettingsFileFailure::CannotWriteFile;
        }
        return read;
    }
    // Must be taken before the resize, after which the buffer of a new file is no longer empty. An
    // existing file of zero bytes counts as created too.
    const bool created = bytes.empty();
    // Grows the buffer so the copy below stays inside it, with zeros in any gap: 20 bytes at
    // offset 90 make a 100-byte file 110 bytes long. A block inside the file leaves its length
    // alone.
    if (bytes.size() < offset + source.size()) {
        bytes.resize(offset + source.size(), 0);
    }
    std::copy(source.begin(), source.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return replaceFile(fileName, bytes,
                       created ? SettingsFileFailure::CannotCreateFile
                               : SettingsFileFailure::CannotWriteFile);
}

// Does not look for an existing file and would replace it with the defaults, so the reading
// functions call it only after finding none.
SettingsFileResult CreateDefaultSettingsFile(const fs::path& folder, std::uint8_t address) {
    const fs::path fileName = SettingsFileName(folder, address);
    // A fresh install has no folder yet; the first file made in it must not fail for that.
    if (const std::error_code error = ensureFolder(folder)) {
        return outcome(fileName, SettingsFileFailure::CannotCreateFolder, error);
    }
    return replaceFile(fileName, DefaultSettingsImage(), SettingsFileFailure::CannotCreateFile);
}

// Keeps no copy of the old file; the overloads that take the time do.
SettingsFileResult WriteWholeSettingsFile(const fs::path& folder, std::uint8_t address,
                                          const SettingsImage& image) {
    if (const std::error_code error = ensureFolder(folder)) {
        return outcome(SettingsFileName(folder, address), SettingsFileFailure::CannotCreateFolder,
                       error);
    }
    return WriteWholeSettingsFile(SettingsFileName(folder, address), image);
}

SettingsFileResult WriteWholeSettingsFile(const fs::path& file, const SettingsImage& image) {
    // A bare file name has no parent, and an empty path cannot be created as a folder.
    if (file.has_parent_path()) {
        if (const std::error_code error = ensureFolder(file.parent_path())) {
            return outcome(file, SettingsFileFailure::CannotCreateFolder, error);
        }
    }
    return replaceFile(file, image, SettingsFileFailure::CannotCreateFile);
}

// The order matters: the target is checked, then the old file is backed up, and only then is it
// replaced.
SettingsFileResult WriteWholeSettingsFile(const fs::path& file, const SettingsImage& image,
                                          const LocalDateTime& now) {
    // What stands in the way of the file itself is told as such, not as a backup that failed:
    // a name too long, a link to a folder that is not there, a folder or a pipe at the name.
    std::error_code error;
    const fs::path target = WriteTarget(file, error);
    if (error) {
        SettingsFileResult refused = outcome(file, SettingsFileFailure::CannotCreateFile, error);
        refused.written = target;
        return refused;
    }
    const fs::file_status status = fs::status(target, error);
    // An absent target passes, as the write will create it.
    if (status.type() != fs::file_type::not_found && !fs::is_regular_file(status)) {
        return outcome(file, SettingsFileFailure::NotAFile);
    }
    const SettingsBackup kept = BackUpSettingsFile(file, now, BackupKeeping::EveryTime);
    // Without the backup the write does not go ahead, so the old settings stay in place.
    if (!kept.ok()) {
        SettingsFileResult refused = outcome(file, SettingsFileFailure::CannotBackUp, kept.error);
        // After a failure this path is the backup folder, which the message names.
        refused.backup = kept.path;
        return refused;
    }
    SettingsFileResult result = WriteWholeSettingsFile(file, image);
    // Set whether or not the write succeeded, so the caller can find the copy. It is empty when
    // there was no old file to keep.
    result.backup = kept.path;
    return result;
}

SettingsFileResult WriteWholeSettingsFile(const fs::path& folder, std::uint8_t address,
                                          const SettingsImage& image, const LocalDateTime& now) {
    // The folder is made before the target is resolved, so a first write into a new folder gets
    // that far.
    if (const std::error_code error = ensureFolder(folder)) {
        return outcome(SettingsFileName(folder, address), SettingsFileFailure::CannotCreateFolder,
                       error);
    }
    return WriteWholeSettingsFile(SettingsFileName(folder, address), image, now);
}

SettingsFileResult RestoreSettingsFile(const fs::path& file, const fs::path& copy,
                                       const LocalDateTime& now) {
    // The copy is read into memory before anything is written, because the write backs up the
    // current file and prunes. With 20 copies present, restoring the oldest makes a 21st and
    // removes the very copy being restored.
    SettingsImage image{};
    if (SettingsFileResult read = ReadWholeSettingsFile(copy, image); !read) {
        // The current file is untouched at this point, and the result names the copy, not the
        // file.
        return read;
    }
    return WriteWholeSettingsFile(file, image, now);
}

} // namespace tl7r
