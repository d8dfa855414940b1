/*
 * Keeps one time-ordered series of archive rows for the chosen channel and tells the view how it
 * changed. The handlers change the channel, source or day, and reload() then reads the series anew
 * from the archive file. In live mode TakeMeasurement adds arriving rows to that series, and
 * trimLive() bounds its age and length. Views get rowsAppended for a plain addition at the end and
 * seriesReset whenever existing indexes may have moved; changed covers the status text and the
 * curve choice.
 */
#include "core/measure/trend_form.h"

#include "core/foundation/handler_guard.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace tl7r {
namespace {

struct CurveLabel {
    const char* name;
    const char* unit;
};

// Indexed by the numeric value of TrendCurve, so the order here must follow that enumeration.
constexpr std::array<CurveLabel, kTrendCurveCount> kCurveLabels{
    {{"Влажность", "%"}, {"Плотность", "кг/м3"}, {"Т1", "град С"}, {"Т2", "град С"}}};

CalendarDate today(const Clock& clock) {
    const LocalDateTime now = clock.now();
    return {now.year, now.month, now.day};
}

} // namespace

TTrendForm::TTrendForm(Parts parts) : FormModel("TTrendForm", kCaption), parts_(std::move(parts)) {}

void TTrendForm::MMTrendClick() {
    // The list comes first because reload() looks up the chosen day in days_ by dayIndex_.
    refreshDays();
    reload();
    Show();
}

void TTrendForm::cbChannelChange(int channel) {
    if (channel < 0 || channel >= kChannelCount || channel == channel_) {
        return;
    }
    channel_ = channel;
    // The chosen date is kept if the new channel has a file for it too.
    refreshDays();
    reload();
}

void TTrendForm::SourceChange(TrendSource source) {
    if (source == source_) {
        return;
    }
    source_ = source;
    // The live series finds its file by today's date and needs no list; the list may have aged
    // meanwhile, so it is read again for a day.
    if (source_ == TrendSource::Day) {
        refreshDays();
    }
    reload();
}

void TTrendForm::cbDayChange(int index) {
    if (index < 0 || index >= static_cast<int>(days_.size())) {
        return;
    }
    // Picking the same index again still counts while live data is shown, since it switches the
    // source.
    if (index == dayIndex_ && source_ == TrendSource::Day) {
        return;
    }
    // Choosing a day means looking at it, whatever was shown before.
    dayIndex_ = index;
    source_ = TrendSource::Day;
    reload();
}

void TTrendForm::CurveClick(TrendCurve curve, bool checked) {
    // Hiding a curve leaves rows_ alone, so only changed is sent and no series is reset.
    bool& shown = curves_.at(static_cast<std::size_t>(curve));
    if (shown != checked) {
        shown = checked;
        changed.notify();
    }
}

void TTrendForm::refreshDays() {
    const bool chosen = dayIndex_ >= 0 && dayIndex_ < static_cast<int>(days_.size());
    // The date is copied before days_ is replaced, because an index alone would point at another
    // day once the list shifts. If the second of three days was chosen and the first has gone, the
    // date is found again at index 0.
    const CalendarDate previous =
        chosen ? days_[static_cast<std::size_t>(dayIndex_)] : CalendarDate{};
    days_ = ArchiveDays(parts_.dataFolder, channel_);
    const auto kept = chosen ? std::find(days_.begin(), days_.end(), previous) : days_.end();
    // A day that went (or none chosen yet) gives way to the latest one.
    dayIndex_ = kept != days_.end() ? static_cast<int>(kept - days_.begin())
                                    : static_cast<int>(days_.size()) - 1;
}

void TTrendForm::reload() {
    rows_.clear();
    fileRead_ = false;
    if (source_ == TrendSource::Live) {
        const CalendarDate date = today(parts_.clock);
        fileRead_ = ReadArchiveDay(ArchiveDayFile(parts_.dataFolder, date, channel_), date, rows_);
        // The result can be ignored here, as seriesReset is sent below in any case.
        trimLive();
    } else if (dayIndex_ >= 0) {
        const CalendarDate date = days_.at(static_cast<std::size_t>(dayIndex_));
        fileRead_ = ReadArchiveDay(ArchiveDayFile(parts_.dataFolder, date, channel_), date, rows_);
    }
    // Built after reading, since the text depends on fileRead_ and the row count, and before the
    // signals, so listeners see the new text.
    status_ = seriesStatus();
    seriesReset.notify();
    changed.notify();
}

std::string TTrendForm::seriesStatus() const {
    const std::string channel = "Канал " + std::to_string(channel_ + 1);
    const std::string count = ". Измерений: " + std::to_string(rows_.size());
    // A live series reports no read failure: without a readable file for today it simply starts at
    // zero rows and grows as measurements arrive.
    if (source_ == TrendSource::Live) {
        return channel + ", текущие измерения" + count;
    }
    if (dayIndex_ < 0) {
        return channel + ": в архиве нет ни одного дня";
    }
    const CalendarDate day = days_.at(static_cast<std::size_t>(dayIndex_));
    const std::string date = DisplayDate(day);
    if (!fileRead_) {
        const auto file = ArchiveDayFile(parts_.dataFolder, day, channel_);
        // Replaced by a pipe or a device after the days were listed: refused unread.
        if (KindOfFile(file) == FileKind::NotRegular) {
            return channel + ": архив за " + date + " не читается: " + NotRegularFileText(file);
        }
        return channel + ": архив за " + date + " не читается";
    }
    return channel + ", " + date + count;
}

void TTrendForm::setStatus(std::string text) {
    status_ = std::move(text);
    changed.notify();
}

void TTrendForm::TakeMeasurement(int channel, const MeasurementRecord& record,
                                 const std::vector<std::string>& cells) {
    // Rows arriving while a past day is shown are not kept here; going back to live reads today's
    // archive file again. The size test also protects the fixed-count copy below.
    if (source_ != TrendSource::Live || channel != channel_ || cells.size() < kArchiveColumnCount) {
        return;
    }
    const CalendarDate date{2000 + record.year(), record.month(), record.day()};
    // The archive keeps such stamps out as well: they name no day.
    if (date.month < 1 || date.month > 12 || date.day < 1) {
        return;
    }
    ArchiveCells rowCells;
    std::copy_n(cells.begin(), kArchiveColumnCount, rowCells.begin());
    if (auto row = ArchiveRowFromCells(date, std::move(rowCells))) {
        appendLive(std::move(*row));
    }
}

void TTrendForm::appendLive(ArchiveRow row) {
    if (rows_.empty() || row.time >= rows_.back().time) {
        rows_.push_back(std::move(row));
        // Taken before trimming, so it is the index of the new row; if trimming removes older rows
        // that index is stale, and the view must start over instead.
        const std::size_t first = rows_.size() - 1;
        if (trimLive()) {
            seriesReset.notify();
        } else {
            rowsAppended.notify(first);
        }
    } else {
        // The unit's clock went back: the row takes its place in time.
        const auto at = std::upper_bound(
            rows_.begin(), rows_.end(), row.time,
            [](std::int64_t time, const ArchiveRow& other) { return time < other.time; });
        rows_.insert(at, std::move(row));
        trimLive();
        seriesReset.notify();
    }
    setStatus(seriesStatus());
}

// Cuts only once a limit is exceeded by its slack, then goes back to the limit itself. With the
// newest row at 100000 s the span starts at 13600 s: nothing is cut for age until the first row is
// older than 13000 s, and then all rows before 13600 s go. Likewise 210001 rows are cut to 200000,
// while 210000 stay.
bool TTrendForm::trimLive() {
    if (rows_.empty()) {
        return false;
    }
    const std::int64_t oldest = rows_.back().time - kLiveSpanSeconds;
    const bool tooOld = rows_.front().time < oldest - kTrimSlackSeconds;
    const bool tooMany = rows_.size() > kLiveRowLimit + kTrimSlackRows;
    if (!tooOld && !tooMany) {
        return false;
    }
    auto cut =
        std::lower_bound(rows_.begin(), rows_.end(), oldest,
                         [](const ArchiveRow& row, std::int64_t time) { return row.time < time; });
    // Whichever limit cuts further decides. The newest row survives both, so the series never
    // becomes empty here.
    if (rows_.end() - cut > static_cast<std::ptrdiff_t>(kLiveRowLimit)) {
        cut = rows_.end() - static_cast<std::ptrdiff_t>(kLiveRowLimit);
    }
    rows_.erase(rows_.begin(), cut);
    return true;
}

// Binary search over the sorted times; positions outside the series give its first or last row. A
// tie goes to the earlier row: with rows at 100 and 110, 105 yields the one at 100.
std::optional<std::size_t> TTrendForm::rowNear(double wallSeconds) const {
    // NaN compares false with everything and would make the search meaningless.
    if (rows_.empty() || !std::isfinite(wallSeconds)) {
        return std::nullopt;
    }
    const auto after = std::lower_bound(
        rows_.begin(), rows_.end(), wallSeconds,
        [](const ArchiveRow& row, double time) { return static_cast<double>(row.time) < time; });
    if (after == rows_.begin()) {
        return 0;
    }
    if (after == rows_.end()) {
        return rows_.size() - 1;
    }
    const auto before = after - 1;
    const double toBefore = wallSeconds - static_cast<double>(before->time);
    const double toAfter = static_cast<double>(after->time) - wallSeconds;
    return static_cast<std::size_t>((toAfter < toBefore ? after : before) - rows_.begin());
}

std::string TTrendForm::valueText(std::size_t row) const {
    const ArchiveRow& shown = rows_.at(row);
    // The date comes from the row's time, while the time of day is the archive's own text in cell
    // 1.
    std::string text = DisplayDate(DateOfWallSeconds(shown.time)) + " " + shown.cells[1];
    for (std::size_t k = 0; k < kTrendCurveCount; ++k) {
        if (!curves_[k]) {
            continue;
        }
        const std::string& cell =
            shown.cells[static_cast<std::size_t>(TrendCurveColumn(static_cast<TrendCurve>(k)))];
        text += "   " + std::string(kCurveLabels[k].name) + ": " + cell;
        // A cell whose value is not a finite number is shown as it stands, without a unit.
        if (std::isfinite(shown.values[k])) {
            text += " " + std::string(kCurveLabels[k].unit);
        }
    }
    return text;
}

std::string TTrendForm::proposedName(const char* extension) const {
    // Live data, or a day source with no day chosen, is named after today; channel index 0 appears
    // as channel_1.
    const CalendarDate date = source_ == TrendSource::Day && dayIndex_ >= 0
                                  ? days_.at(static_cast<std::size_t>(dayIndex_))
                                  : today(parts_.clock);
    return "channel_" + std::to_string(channel_ + 1) + "_" + IsoDate(date) + extension;
}

void TTrendForm::btnExportCsvClick() {
    if (rows_.empty()) {
        parts_.prompts.inform(kMessageCaption, kNothingToExport, PromptIcon::Information);
        return;
    }
    const auto path = parts_.fileDialogs.chooseFileToSave(
        {"Экспорт в CSV", kCsvFilter, parts_.dataFolder, proposedName(".csv")});
    if (!path) {
        return;
    }
    // Binary mode keeps the line ends exactly as WriteArchiveCsv writes them, and an existing file
    // is replaced.
    std::ofstream out(PathFromUtf8(*path), std::ios::binary | std::ios::trunc);
    if (out) {
        WriteArchiveCsv(out, rows_, csvForm_);
        // Closing flushes the buffer, so a disk that fills up only at the end still sets the error
        // state tested next.
        out.close();
    }
    if (!out) {
        parts_.prompts.inform(kMessageCaption, kCsvError, PromptIcon::Error);
        return;
    }
    // This text lasts until the next reload or live row puts the series status back.
    setStatus("Записано в файл " + *path + ". Строк: " + std::to_string(rows_.size()));
}

void TTrendForm::btnSavePictureClick() {
    const auto path = parts_.fileDialogs.chooseFileToSave(
        {"Сохранить рисунок", kPictureFilter, parts_.dataFolder, proposedName(".png")});
    if (!path) {
        return;
    }
    // Calling an empty std::function would throw, so a form without a view reports the same error
    // as a failed drawing.
    if (!RenderPicture || !RenderPicture(*path)) {
        parts_.prompts.inform(kMessageCaption, kPictureError, PromptIcon::Error);
        return;
    }
    setStatus("Рисунок сохранён в файле " + *path);
}

} // namespace tl7r
