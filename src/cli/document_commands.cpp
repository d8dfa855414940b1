/*
 * Turns a settings image into a text document and back, and lists the fields in which two images
 * differ. Each command checks its arguments first, then reads its source completely into a
 * SettingsImage, and only then writes or compares. openUnit is called at the point where the unit
 * is needed, so argument errors, and in load and diff file errors too, appear before the line is
 * opened. Failures leave as CliError or SettingsFileError.
 */
#include "cli/document_commands.h"

#include "cli/block_commands.h"
#include "cli/exit_status.h"
#include "cli/image_commands.h"
#include "cli/settings_file_error.h"
#include "core/blocks/config_diff.h"
#include "core/blocks/config_document.h"
#include "core/platform/file_paths.h"
#include "core/settings/settings_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace tl7r::cli {
namespace {

// The word that names the unit's own image in place of a file.
constexpr const char* kUnitWord = "unit";

struct FileArguments {
    std::optional<std::string> input;
    std::optional<std::string> output;
    bool unit = false; // --from-unit or --to-unit, whichever the command knows
};

// Shared by dump and load, which differ only in the unit option they pass; the other's option
// falls through to the unknown-option error. Words may come in any order. A second bare word is an
// error, while a repeated -o replaces the earlier output. Which combinations make sense is left to
// the caller.
FileArguments parseFiles(const std::vector<std::string>& args, const std::string& command,
                         const std::string& unitOption) {
    FileArguments files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == unitOption) {
            files.unit = true;
        } else if (arg == "-o") {
            if (i + 1 >= args.size()) {
                throw usageError("-o needs a file");
            }
            // Takes the next word unchecked, which is what lets "-o -" reach dumpImage as its sign
            // for standard output.
            files.output = args[++i];
        } else if (arg.starts_with("-") && arg != "-") {
            throw usageError("unknown option of " + command + ": " + arg);
        } else if (!files.input) {
            files.input = arg;
        } else {
            throw usageError("unexpected argument: " + arg);
        }
    }
    return files;
}

// A document by its .toml ending, a settings file otherwise.
SettingsImage readImageOrDocument(const std::string& name) {
    SettingsImage image{};
    std::string extension = PathFromUtf8(name).extension().string();
    // The ending is compared in lower case, so "A.TOML" is a document too. The parameter is
    // unsigned char because tolower is undefined for negative values other than EOF, which a plain
    // char can hold in a non-ASCII name.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".toml") {
        const SettingsFileResult read = ReadWholeSettingsFile(PathFromUtf8(name), image);
        if (read.failure != SettingsFileFailure::None) {
            throw SettingsFileError(read);
        }
        return image;
    }
    std::ifstream file(PathFromUtf8(name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A failed open shows in file. Copying from an empty file sets the fail bit on text instead,
    // so an empty document passes this test and is left to Load to judge.
    if (!file) {
        throw CliError(ExitStatus::fileError, "cannot read " + name);
    }
    try {
        return config_document::Load(text.str(), name);
    } catch (const config_document::LoadError& error) {
        // Rethrown as a CliError so that a document that cannot be parsed ends with the file error
        // status, like an unreadable one.
        throw CliError(ExitStatus::fileError, error.what());
    }
}

} // namespace

void dumpImage(const std::vector<std::string>& args, std::ostream& out, const OpenUnit& openUnit) {
    const FileArguments files = parseFiles(args, "dump", "--from-unit");
    if (files.unit && files.input) {
        throw usageError("dump takes a settings file or --from-unit, not both");
    }
    if (!files.input && !files.unit) {
        throw usageError("dump needs a settings file or --from-unit");
    }
    SettingsImage image{};
    if (files.unit) {
        // The only place where dump opens the line; with a file as its source the port stays
        // closed.
        image = readUnitImage(openUnit());
    } else {
        const SettingsFileResult read = ReadWholeSettingsFile(PathFromUtf8(*files.input), image);
        if (read.failure != SettingsFileFailure::None) {
            throw SettingsFileError(read);
        }
    }
    // The document is complete in memory before the output is opened with trunc, so a failed read
    // or conversion leaves an existing output file as it was.
    const std::string document = config_document::Dump(image);
    if (!files.output || *files.output == "-") {
        out << document;
        out.flush();
        return;
    }
    std::ofstream file(PathFromUtf8(*files.output), std::ios::binary | std::ios::trunc);
    if (file) {
        file << document;
        // Closing here pushes the buffered bytes out while the result can still be tested. Left to
        // the destructor, a failure of that last write would go unseen.
        file.close();
    }
    if (!file) {
        throw CliError(ExitStatus::fileError, "cannot write " + *files.output);
    }
}

void loadImage(const std::vector<std::string>& args, std::ostream& out, const OpenUnit& openUnit) {
    const FileArguments files = parseFiles(args, "load", "--to-unit");
    if (files.unit && files.output) {
        throw usageError("load writes to -o FILE.BIN or --to-unit, not both");
    }
    // Unlike dump, load has no default target: without -o or --to-unit it stops here. The input is
    // parsed as a document whatever its ending.
    if (!files.input || (!files.output && !files.unit)) {
        throw usageError("load needs a document and -o FILE.BIN or --to-unit");
    }
    std::ifstream file(PathFromUtf8(*files.input), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) {
        throw CliError(ExitStatus::fileError, "cannot read " + *files.input);
    }
    SettingsImage image{};
    try {
        // Load either yields an image or throws, and both targets are written after it, so a
        // faulty document changes neither file nor unit.
        image = config_document::Load(text.str(), *files.input);
    } catch (const config_document::LoadError& error) {
        throw CliError(ExitStatus::fileError, error.what());
    }
    if (files.unit) {
        writeDifferentBlocks(openUnit(), image, *files.input);
        return;
    }
    const SettingsFileResult written = WriteWholeSettingsFile(PathFromUtf8(*files.output), image);
    if (written.failure != SettingsFileFailure::None) {
        throw SettingsFileError(written);
    }
    TellWhereWritten(out, written);
}

void diffDocuments(const std::vector<std::string>& args, std::ostream& out,
                   const OpenUnit& openUnit) {
    // Runs before the count is checked, so a mistyped option is reported by name and not as a
    // wrong number of files.
    for (const std::string& arg : args) {
        if (arg.starts_with("-") && arg != "-") {
            throw usageError("unknown option of diff: " + arg);
        }
    }
    if (args.size() != 2) {
        throw usageError("diff needs two files, each a settings file, a document or unit");
    }
    // The files are read first so a missing one costs no time on the line.
    std::optional<SettingsImage> before;
    std::optional<SettingsImage> after;
    // The word is compared literally, so a file that is itself called "unit" has to be given with
    // a path, such as ./unit.
    if (args[0] != kUnitWord) {
        before = readImageOrDocument(args[0]);
    }
    if (args[1] != kUnitWord) {
        after = readImageOrDocument(args[1]);
    }
    if (!before || !after) {
        // One read serves both sides. With "diff unit unit" the image is compared with itself,
        // which saves a second pass over the line; value_or leaves a side that came from a file
        // alone.
        const SettingsImage unit = readUnitImage(openUnit());
        before = before.value_or(unit);
        after = after.value_or(unit);
    }
    const auto found = config_diff::Diff(*before, *after);
    for (const auto& difference : found) {
        out << config_diff::DifferenceLine(difference) << '\n';
    }
    // The lines must be out before the throw below, which carries only the count, as in "differ in
    // 3 fields".
    out.flush();
    if (!found.empty()) {
        throw CliError(ExitStatus::imagesDiffer, args[0] + " and " + args[1] + " differ in " +
                                                     std::to_string(found.size()) +
                                                     (found.size() == 1 ? " field" : " fields"));
    }
}

} // namespace tl7r::cli
