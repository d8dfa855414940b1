#include "cli/document_commands.h"

#include "cli/exit_status.h"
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

struct FileArguments {
    std::optional<std::string> input;
    std::optional<std::string> output;
};

FileArguments parseFiles(const std::vector<std::string>& args, const std::string& command) {
    FileArguments files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o") {
            if (i + 1 >= args.size()) {
                throw usageError("-o needs a file");
            }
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
    if (!file) {
        throw CliError(ExitStatus::fileError, "cannot read " + name);
    }
    try {
        return config_document::Load(text.str(), name);
    } catch (const config_document::LoadError& error) {
        throw CliError(ExitStatus::fileError, error.what());
    }
}

} // namespace

void dumpImage(const std::vector<std::string>& args, std::ostream& out) {
    const FileArguments files = parseFiles(args, "dump");
    if (!files.input) {
        throw usageError("dump needs a settings file");
    }
    SettingsImage image{};
    const SettingsFileResult read = ReadWholeSettingsFile(PathFromUtf8(*files.input), image);
    if (read.failure != SettingsFileFailure::None) {
        throw SettingsFileError(read);
    }
    const std::string document = config_document::Dump(image);
    if (!files.output || *files.output == "-") {
        out << document;
        out.flush();
        return;
    }
    std::ofstream file(PathFromUtf8(*files.output), std::ios::binary | std::ios::trunc);
    if (file) {
        file << document;
        file.close();
    }
    if (!file) {
        throw CliError(ExitStatus::fileError, "cannot write " + *files.output);
    }
}

void loadImage(const std::vector<std::string>& args, std::ostream& out) {
    const FileArguments files = parseFiles(args, "load");
    if (!files.input || !files.output) {
        throw usageError("load needs a document and -o FILE.BIN");
    }
    std::ifstream file(PathFromUtf8(*files.input), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) {
        throw CliError(ExitStatus::fileError, "cannot read " + *files.input);
    }
    SettingsImage image{};
    try {
        image = config_document::Load(text.str(), *files.input);
    } catch (const config_document::LoadError& error) {
        throw CliError(ExitStatus::fileError, error.what());
    }
    const SettingsFileResult written = WriteWholeSettingsFile(PathFromUtf8(*files.output), image);
    if (written.failure != SettingsFileFailure::None) {
        throw SettingsFileError(written);
    }
    TellWhereWritten(out, written);
}

void diffDocuments(const std::vector<std::string>& args, std::ostream& out) {
    for (const std::string& arg : args) {
        if (arg.starts_with("-") && arg != "-") {
            throw usageError("unknown option of diff: " + arg);
        }
    }
    if (args.size() != 2) {
        throw usageError("diff needs two files, each a settings file or a document");
    }
    const SettingsImage before = readImageOrDocument(args[0]);
    const SettingsImage after = readImageOrDocument(args[1]);
    const auto found = config_diff::Diff(before, after);
    for (const auto& difference : found) {
        out << config_diff::DifferenceLine(difference) << '\n';
    }
    out.flush();
    if (!found.empty()) {
        throw CliError(ExitStatus::imagesDiffer, args[0] + " and " + args[1] + " differ in " +
                                                     std::to_string(found.size()) +
                                                     (found.size() == 1 ? " field" : " fields"));
    }
}

} // namespace tl7r::cli
