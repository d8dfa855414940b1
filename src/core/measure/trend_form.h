#pragma once

#include "core/foundation/form_model.h"
#include "core/measure/archive_day.h"
#include "core/measure/measurement_record.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/prompts.h"
#include "core/util/signal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tl7r {

enum class TrendSource {
    // Today's archive of the channel, then every measurement as it arrives.
    Live,
    // One past day from the archive.
    Day,
};

// The window "Тренд": one channel's humidity, density and temperatures over time, live or
// for a day of the archive, as a plot and as a table, with the table's export to CSV.
class TTrendForm : public FormModel {
public:
    static constexpr const char* kCaption = "Тренд";
    static constexpr const char* kCsvFilter = "Таблица CSV|*.csv";
    static constexpr const char* kPictureFilter = "Рисунок PNG|*.png";
    static constexpr const char* kCsvError = "Невозможно записать файл CSV";
    static constexpr const char* kPictureError = "Невозможно сохранить рисунок";
    static constexpr const char* kNothingToExport = "Нет измерений для экспорта";
    // The live plot shows the last day; older measurements are in the archive.
    static constexpr std::int64_t kLiveSpanSeconds = 24 * 60 * 60;
    // However fast a unit reports, the live series stays within this many rows.
    static constexpr std::size_t kLiveRowLimit = 200'000;
    // The oldest rows go in batches of this much time or this many rows, so the view draws
    // the whole series again seldom.
    static constexpr std::int64_t kTrimSlackSeconds = 10 * 60;
    static constexpr std::size_t kTrimSlackRows = 10'000;

    struct Parts {
        Clock& clock;
        Prompts& prompts;
        FileDialogs& fileDialogs;
        std::string dataFolder;
    };

    explicit TTrendForm(Parts parts);

    // Handlers
    // Shows the window with a fresh list of days and a fresh series.
    void MMTrendClick();
    void cbChannelChange(int channel);
    void SourceChange(TrendSource source);
    // Shows the day of the list at index, from the live series too.
    void cbDayChange(int index);
    void CurveClick(TrendCurve curve, bool checked);
    // The form "Экспорт в CSV…" writes; the plain one until the user picks another.
    void CsvFormChange(CsvForm form) { csvForm_ = form; }
    // "Экспорт в CSV…"
    void btnExportCsvClick();
    // "Сохранить рисунок…"
    void btnSavePictureClick();
    // A measurement that has filled its row of the system table, with that row's texts.
    void TakeMeasurement(int channel, const MeasurementRecord& record,
                         const std::vector<std::string>& cells);

    // Set by the view: draws the plot into a PNG file; false when it cannot be written.
    std::function<bool(const std::string& path)> RenderPicture;

    // State
    int channel() const { return channel_; }
    TrendSource source() const { return source_; }
    // The days with a file of the channel, oldest first, and the one chosen (-1: none).
    const std::vector<CalendarDate>& days() const { return days_; }
    int dayIndex() const { return dayIndex_; }
    CsvForm csvForm() const { return csvForm_; }
    bool curveVisible(TrendCurve curve) const {
        return curves_.at(static_cast<std::size_t>(curve));
    }
    // The series, oldest first: the table's rows and the plot's points.
    const std::vector<ArchiveRow>& rows() const { return rows_; }
    // What the window shows under the plot about the series or the last export.
    const std::string& statusText() const { return status_; }
    // The row nearest to a wall time, for the values under the cursor.
    std::optional<std::size_t> rowNear(double wallSeconds) const;
    // The time and the shown quantities of a row, with their units.
    std::string valueText(std::size_t row) const;

    // The whole series was replaced.
    Signal<> seriesReset;
    // Rows were added at the end, from the index given.
    Signal<std::size_t> rowsAppended;

private:
    void reload();
    void refreshDays();
    void appendLive(ArchiveRow row);
    // True when old rows went.
    bool trimLive();
    std::string proposedName(const char* extension) const;
    void setStatus(std::string text);
    std::string seriesStatus() const;

    Parts parts_;
    int channel_ = 0;
    TrendSource source_ = TrendSource::Live;
    std::vector<CalendarDate> days_;
    int dayIndex_ = -1;
    std::array<bool, kTrendCurveCount> curves_{true, true, false, false};
    CsvForm csvForm_ = CsvForm::Plain;
    std::vector<ArchiveRow> rows_;
    bool fileRead_ = false;
    std::string status_;
};

} // namespace tl7r
