#pragma once

#include "core/foundation/report_document.h"
#include "core/foundation/status_bar_model.h"
#include "core/platform/clock.h"
#include "core/platform/prompts.h"
#include "core/protocol/unit_line.h"
#include "core/settings/default_settings_image.h"
#include "core/util/signal.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tl7r {

// "Отчёт о настройке…" and "Печать…": the report of the current address's settings file. When
// the unit answers, what it says of itself and each block's signature go into the report
// first, so the paper tells whether the unit held what the file holds. A silent unit or a
// closed port does not stop the report; it is made without the comparison.
class TSettingsReportForm {
public:
    static constexpr const char* kLineClosed = "порт закрыт";
    static constexpr const char* kUnitSilent = "КРТ не отвечает";
    static constexpr const char* kNotComparedClosed =
        "Порт закрыт: отчёт составлен без сверки с КРТ";
    static constexpr const char* kNotComparedSilent =
        "КРТ не отвечает: отчёт составлен без сверки с КРТ";

    enum class Output { Pdf, Printer };

    // The block windows' box for a missing file promises the defaults; here nothing is loaded
    // and nothing is made, so the box says what happened instead.
    static std::string MissingFileText(const std::filesystem::path& file);

    struct Parts {
        UnitLine& line;
        Prompts& prompts;
        Clock& clock;
        StatusBarModel& statusBar;
        const std::string& settingsFolder;
    };

    explicit TSettingsReportForm(Parts parts);
    ~TSettingsReportForm();
    TSettingsReportForm(const TSettingsReportForm&) = delete;
    TSettingsReportForm& operator=(const TSettingsReportForm&) = delete;

    // Reads the file and asks the unit; reportReady follows once every answer is in. A second
    // click while the unit is being asked is ignored: the first report is on its way.
    void MakeReport(Output output);
    bool asking() const { return run_ != nullptr; }
    // Ends the asking quietly; no report follows.
    void Interrupt();

    // The document, ready for a name and a file, or for the printer.
    Signal<const ReportDocument&, Output> reportReady;

private:
    struct Run;
    void askIdentity();
    void askSignature(std::size_t index);
    void finish(bool compared);
    void showProgress(std::size_t done);

    Parts parts_;
    std::unique_ptr<Run> run_;
};

} // namespace tl7r
