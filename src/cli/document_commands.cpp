#include "cli/document_commands.h"

#include "cli/exit_status.h"
#include "cli/settings_file_error.h"
#include "core/blocks/config_document.h"
#include "core/platform/file_paths.h"
#include "core/settings/settings_file.h"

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

} // namespace tl7r::cli
