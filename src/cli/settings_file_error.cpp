/*
 * Puts the result of a settings file operation into words: a failure becomes a CliError with the
 * file error status, and a write that followed a link becomes a note on a stream. RefuseUnwritable
 * fills in a result of its own and sends it through SettingsFileError, so an early refusal reads
 * the same as a failure met while creating the file.
 */
#include "cli/settings_file_error.h"

#include "core/platform/whole_writes.h"
#include "core/settings/settings_layout.h"

#include <string>

namespace tl7r::cli {

namespace {

// The name as given, and where a link at it leads.
std::string named(const SettingsFileResult& result) {
    std::string text = Utf8OfPath(result.file);
    // A link a.bin leading to b.bin gives "a.bin (a link to b.bin)"; with no target known, or the
    // same path in both, the plain name is enough.
    if (!result.written.empty() && result.written != result.file) {
        text += " (a link to " + Utf8OfPath(result.written) + ")";
    }
    return text;
}

std::string because(const SettingsFileResult& result) {
    // An error code of zero tests false, so a failure without a system reason gets no trailing
    // colon.
    return result.cause ? ": " + result.cause.message() : std::string();
}

} // namespace

CliError SettingsFileError(const SettingsFileResult& result) {
    const std::string file = named(result);
    const auto error = [](const std::string& text) {
        return CliError(ExitStatus::fileError, text);
    };
    switch (result.failure) {
    case SettingsFileFailure::Missing:
        return error("no settings file " + file);
    case SettingsFileFailure::TooShort:
        return error("settings file " + file + " ends before the block");
    case SettingsFileFailure::CannotRead:
        return error("cannot read settings file " + file + because(result));
    case SettingsFileFailure::CannotCreateFolder:
        return error("cannot create the folder of " + file + because(result));
    case SettingsFileFailure::WrongSize:
        return error("settings file " + file + " is " + std::to_string(result.size) +
                     " bytes, not the " + std::to_string(layout::kImageSize) +
                     " bytes of an image; the file was not used");
    case SettingsFileFailure::NotAFile:
        return error("settings file " + file + " is not a regular file; the file was not used");
    case SettingsFileFailure::CannotBackUp:
        return error("cannot keep a backup of " + file + " in " + Utf8OfPath(result.backup) +
                     because(result) + "; the file was not changed");
    case SettingsFileFailure::CannotCreateFile:
        return error("cannot create settings file " + file + because(result));
    // None shares the text of a failed write, so pass only results that did fail.
    case SettingsFileFailure::None:
    case SettingsFileFailure::CannotWriteFile:
        break;
    }
    return error("cannot write settings file " + file + because(result));
}

void RefuseUnwritable(const std::filesystem::path& file) {
    SettingsFileResult target;
    target.file = file;
    // WriteTarget reports trouble through the cause handed to it, and that alone decides whether
    // to throw. The target it returns is kept so that the message can name where a link leads.
    target.written = WriteTarget(file, target.cause);
    if (target.cause) {
        target.failure = SettingsFileFailure::CannotCreateFile;
        throw SettingsFileError(target);
    }
}

void TellWhereWritten(std::ostream& out, const SettingsFileResult& result) {
    // Silent for a failed write and for one that went straight to the named file.
    if (result.ok() && !result.written.empty() && result.written != result.file) {
        out << "wrote " << Utf8OfPath(result.written) << " (the link " << Utf8OfPath(result.file)
            << " points there)\n";
    }
}

} // namespace tl7r::cli
