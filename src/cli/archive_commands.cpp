/*
 * Serves the commands that `offlineCommands` lists, each entry pairing a name and its help texts
 * with a handler, and carries out one of them here: writing a day of one channel's archive as CSV.
 * `findOfflineCommand` looks a name up in that table. The export goes in a fixed order: all
 * arguments are checked first, then the day is read, and only then is the output opened. A wrong
 * argument or an unreadable day therefore ends in an exception before an existing output file is
 * truncated.
 */
#include "cli/archive_commands.h"

#include "cli/cli_options.h"
#include "cli/document_commands.h"
#include "cli/exit_status.h"
#include "cli/report_command.h"
#include "cli/saved_defaults.h"
#include "core/foundation/line_constants.h"
#include "core/measure/archive_day.h"
#include "core/platform/file_paths.h"

#include <algorithm>
#include <fstream>
#include <optional>

namespace tl7r::cli {
namespace {

// The date and channel defaults stand for nothing by themselves; `parseExport` returns a request
// only when both were given. The optionals keep "not given" apart from a value, and the choice of
// a fallback is left to `exportArchive`.
struct ExportRequest {
    CalendarDate date;
    int channel = 0; // index 0..7
    std::optional<std::string> dataFolder;
    std::optional<std::string> file;
    CsvForm form = CsvForm::Plain;
};

// Options and the file name may come in any order. A repeated option overwrites the earlier value,
// while a second bare argument is an error.
ExportRequest parseExport(const std::vector<std::string>& args) {
    ExportRequest request;
    bool haveDate = false;
    bool haveChannel = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Steps `i` onto the value, so the loop goes on after it. The next argument is taken
        // whatever it looks like: in `--date --channel 3` the text `--channel` becomes the date
        // and is refused there.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw usageError(arg + " needs a value");
            }
            return args[++i];
        };
        if (arg == "--date") {
            const std::string& text = value();
            const auto date = ParseIsoDate(text);
            if (!date) {
                throw usageError("--date: expected YYYY-MM-DD, got '" + text + "'");
            }
            request.date = *date;
            haveDate = true;
        } else if (arg == "--channel") {
            // Users count channels from 1, the code from 0: `--channel 3` is stored as 2.
            request.channel =
                static_cast<int>(parseWhole("--channel", value(), 1, kChannelCount)) - 1;
            haveChannel = true;
        } else if (arg == "--data-path") {
            request.dataFolder = value();
        } else if (arg == "--excel-ru") {
            request.form = CsvForm::Russian;
        } else if (arg.starts_with("-") && arg != "-") {
            // A lone `-` is let past this test and becomes the file name, which later selects
            // stdout.
            throw usageError("unknown option of export-archive: " + arg);
        } else if (!request.file) {
            request.file = arg;
        } else {
            throw usageError("unexpected argument: " + arg);
        }
    }
    // The flags are needed because channel index 0 is a valid choice, so the stored value cannot
    // show that the option was left out.
    if (!haveDate || !haveChannel) {
        throw usageError("export-archive needs --date YYYY-MM-DD and --channel N");
    }
    return request;
}

void exportArchive(const std::vector<std::string>& args, std::ostream& out) {
    const ExportRequest request = parseExport(args);
    const std::string dataFolder = request.dataFolder.value_or(savedDataFolder());
    const auto source = ArchiveDayFile(dataFolder, request.date, request.channel);
    std::vector<ArchiveRow> rows;
    if (!ReadArchiveDay(source, request.date, rows)) {
        // The kind of file is looked at only after reading has failed, to word the message.
        const std::string why = KindOfFile(source) == FileKind::NotRegular
                                    ? Utf8OfPath(source) + " is not a regular file"
                                    : "cannot read " + Utf8OfPath(source);
        throw CliError(ExitStatus::fileError, "no archive of channel " +
                                                  std::to_string(request.channel + 1) + " on " +
                                                  IsoDate(request.date) + ": " + why);
    }
    if (!request.file || *request.file == "-") {
        WriteArchiveCsv(out, rows, request.form);
        out.flush();
        return;
    }
    // Binary mode keeps the line ends as the CSV writer puts them out, where Windows text mode
    // would expand each `\n`.
    std::ofstream file(PathFromUtf8(*request.file), std::ios::binary | std::ios::trunc);
    if (file) {
        WriteArchiveCsv(file, rows, request.form);
        // Closing flushes what is still buffered, so a failure at that point also sets the stream
        // state tested below; the one test covers opening, writing and closing.
        file.close();
    }
    if (!file) {
        throw CliError(ExitStatus::fileError, "cannot write " + *request.file);
    }
}

// A command that never touches the line.
auto onFilesOnly(void (*command)(const std::vector<std::string>&, std::ostream&)) {
    return [command](const std::vector<std::string>& args, std::ostream& out, const OpenUnit&) {
        command(args, out);
    };
}

} // namespace

const std::vector<OfflineCommand>& offlineCommands() {
    // Built on the first call and kept until the program ends, so references and pointers to its
    // entries stay valid.
    static const std::vector<OfflineCommand> commands{
        {"export-archive", "--date YYYY-MM-DD --channel N [--data-path DIR] [--excel-ru] [FILE]",
         "a day of channel N's archive as CSV (UTF-8, comma-separated,\n"
         "                      point decimals, ISO times) into FILE or stdout;\n"
         "                      --excel-ru: for spreadsheets with Russian regional\n"
         "                      settings (';'-separated, comma decimals, a byte order\n"
         "                      mark); DIR defaults to DataPath",
         onFilesOnly(exportArchive)},
        {"dump", "FILE.BIN|--from-unit [-o FILE.toml]",
         "the settings file, or the unit's image (CMD87), as a TOML\n"
         "                      document into FILE.toml or stdout: each block's fields\n"
         "                      in the dialogs' units, the rest as hex",
         dumpImage},
        {"load", "FILE.toml -o FILE.BIN|--to-unit",
         "the settings file a TOML document describes; nothing is written\n"
         "                      when any of it is wrong; --to-unit writes each block whose\n"
         "                      signature differs from the unit's and checks it, one line\n"
         "                      per block; exit 4 when a check fails",
         loadImage},
        {"diff", "A B",
         "what differs between A and B, each a settings file, a .toml\n"
         "                      document or the word unit (its image by CMD87), one line\n"
         "                      per field; exit 4 when they differ",
         diffDocuments},
        {"report", "FILE.BIN|--from-unit -o FILE.pdf [--person NAME]",
         "a commissioning report of the settings file as a PDF: each block's\n"
         "                      fields and tables, its signature; NAME as who made it;\n"
         "                      --from-unit: of the unit's image (CMD87) with its CMD81\n"
         "                      identity, each block compared with KRT<address>_SETTINGS.BIN\n"
         "                      in SettingsPath when that file is there",
         writeReport},
    };
    return commands;
}

// The match is exact, and an unknown name gives null. The pointer leads into the static table, so
// the caller must not delete it.
const OfflineCommand* findOfflineCommand(const std::string& name) {
    const auto& commands = offlineCommands();
    const auto found =
        std::find_if(commands.begin(), commands.end(),
                     [&](const OfflineCommand& command) { return command.name == name; });
    return found == commands.end() ? nullptr : &*found;
}

} // namespace tl7r::cli
