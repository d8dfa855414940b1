#include "cli/report_command.h"

#include "app/platform/report_pdf.h"
#include "cli/exit_status.h"
#include "cli/settings_file_error.h"
#include "core/blocks/settings_report.h"
#include "core/platform/file_paths.h"
#include "core/settings/settings_file.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tl7r::cli {

void writeReport(const std::vector<std::string>& args, std::ostream& out) {
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::string person;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o" || arg == "--person") {
            if (i + 1 >= args.size()) {
                throw usageError(arg + " needs a value");
            }
            if (arg == "-o") {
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
    if (!input || !output) {
        throw usageError("report needs a settings file and -o FILE.pdf");
    }
    SettingsImage image{};
    const SettingsFileResult read = ReadWholeSettingsFile(PathFromUtf8(*input), image);
    if (read.failure != SettingsFileFailure::None) {
        throw SettingsFileError(read);
    }
    ReportHeader header;
    header.line = "файл настроек " + Utf8OfPath(PathFromUtf8(*input).filename());
    header.dateTime =
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")).toStdString();
    header.person = person;
    const app::PdfWriteResult written =
        app::writeReportPdf(SettingsReport(image, header), QString::fromStdString(*output));
    if (!written.ok) {
        throw CliError(ExitStatus::fileError, written.error.toStdString());
    }
    out << "wrote " << *output << ", " << written.pages << " pages\n";
}

} // namespace tl7r::cli
