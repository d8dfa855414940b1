/*
 * Turns one settings image, read from a file or from the connected unit, into a PDF report. The
 * command line is checked in full before anything is read, so a usage error never opens the port.
 * A file image goes straight to the report. A unit image is first joined with the unit's identity
 * and, when the file for its address can be read, with a verdict for the blocks. Both ways end in
 * the same PDF writer, and failures leave as exceptions.
 */
#include "cli/report_command.h"

#include "app/platform/report_pdf.h"
#include "cli/exit_status.h"
#include "cli/image_commands.h"
#include "cli/settings_file_error.h"
#include "core/blocks/settings_report.h"
#include "core/platform/file_paths.h"
#include "core/protocol/commands.h"
#include "core/settings/settings_file.h"
#include "core/shell/unit_identity.h"

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <optional>
#include <span>

namespace tl7r::cli {

namespace {

// What the unit says of itself and its whole image; each block compared, by its signature,
// with the settings file of the unit's address when there is one.
ReportDocument unitReport(CommandContext& c, ReportHeader header) {
    // Passed as the least answer length, so that a shorter answer ends as an error instead of
    // reaching DecodeUnitIdentity.
    constexpr std::size_t identityBytes = 23;
    const OwnedAnswer answer = c.line.request(cmd::CMD81, {}, identityBytes);
    const UnitIdentity identity = DecodeUnitIdentity(answer.view());
    header.unitAddress = std::to_string(c.line.address());
    header.unitInfo = identity.firmwareDate + ", " + identity.version + ", " + identity.identifier +
                      ", " + identity.fileName;
    header.line = c.lineText;
    const SettingsImage image = readUnitImage(c);
    const std::filesystem::path file = SettingsFileName(c.settingsFolder(), c.line.address());
    SettingsImage stored{};
    // A file that can't be read is no error here, unlike in writeReport: the unit's image is
    // already in hand, so the reason goes to progress and the report is made without verdicts. The
    // contents of stored are not used then.
    if (const SettingsFileResult read = ReadWholeSettingsFile(file, stored); !read) {
        const std::string why = read.failure == SettingsFileFailure::Missing
                                    ? "no settings file " + Utf8OfPath(file)
                                    : std::string(SettingsFileError(read).what());
        c.progress << why << "; the blocks are not compared with a file\n";
        return SettingsReport(image, header);
    }
    // The span points into the image passed in and copies nothing, so that image must outlive it;
    // image and stored both last until the function returns.
    const auto regionOf = [](const SettingsImage& whole, BlockId id) {
        const BlockPlace place = PlaceOf(id);
        return std::span<const std::uint8_t>(whole).subspan(place.offset, place.size);
    };
    // Both signatures are computed here over the same region of each image, and equal signatures
    // count as equal blocks. The callback holds references to locals, so it can be called only
    // while this function runs.
    return SettingsReport(image, header, [&](BlockId id) {
        return SignatureOf(id, regionOf(image, id)) == SignatureOf(id, regionOf(stored, id))
                   ? BlockMatch::Matched
                   : BlockMatch::Differs;
    });
}

} // namespace

// openUnit is called only for --from-unit; with a settings file the command works without a port.
void writeReport(const std::vector<std::string>& args, std::ostream& out,
                 const OpenUnit& openUnit) {
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::string person;
    bool fromUnit = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--from-unit") {
            fromUnit = true;
        } else if (arg == "-o" || arg == "--person") {
            // With the arguments "a.bin -o", i is 1 and i + 1 equals the size 2, so the missing
            // value is reported instead of read past the end.
            if (i + 1 >= args.size()) {
                throw usageError(arg + " needs a value");
            }
            if (arg == "-o") {
                // The extra step of i consumes the value, so the loop doesn't take it for the
                // input file. A repeated option overwrites the earlier value.
                output = args[++i];
            } else {
                person = args[++i];
            }
        } else if (arg.starts_with("-")) {
            throw usageError("unknown option of report: " + arg);
        } else if (!input) {
            input = arg;
        } else {
            throw usageError("unexpected argument: " + arg);
        }
    }
    if (fromUnit && input) {
        throw usageError("report takes a settings file or --from-unit, not both");
    }
    if ((!input && !fromUnit) || !output) {
        throw usageError("report needs a settings file or --from-unit, and -o FILE.pdf");
    }
    ReportHeader header;
    // Taken before the unit is read, so the report carries the time the command started, not the
    // time the reading ended.
    header.dateTime =
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")).toStdString();
    header.person = person;
    ReportDocument report;
    if (fromUnit) {
        report = unitReport(openUnit(), header);
    } else {
        SettingsImage image{};
        const SettingsFileResult read = ReadWholeSettingsFile(PathFromUtf8(*input), image);
        // Here the file is the report's only source, so any failure ends the command.
        if (read.failure != SettingsFileFailure::None) {
            throw SettingsFileError(read);
        }
        header.line = "файл настроек " + Utf8OfPath(PathFromUtf8(*input).filename());
        report = SettingsReport(image, header);
    }
    const app::PdfWriteResult written =
        app::writeReportPdf(report, QString::fromStdString(*output));
    if (!written.ok) {
        throw CliError(ExitStatus::fileError, written.error.toStdString());
    }
    // Reached only after the PDF was written; a failed write has thrown by now.
    out << "wrote " << *output << ", " << written.pages << " pages\n";
}

} // namespace tl7r::cli
