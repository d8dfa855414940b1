/*
 * Turns a channel's archived day files into time-stamped rows, finds the days that have such a
 * file, and writes rows out as CSV. Times are seconds since 2000-01-01 without a time zone,
 * reached through a pair of day-count conversions that undo each other. ReadArchiveDay passes each
 * line's cells through ArchiveRowFromCells, which drops lines without a valid time, and then puts
 * the rows in time order. The CSV writer takes its stamp from the row's time and the other columns
 * from the untouched cell texts. Malformed text gives an empty optional or NaN rather than an
 * exception.
 */
#include "core/measure/archive_day.h"

#include "core/measure/live_measurements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

namespace tl7r {
namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
// These positions index both a row's cells and the list from MeasurementHeaders().
constexpr int kNameColumn = 0;
constexpr int kTimeColumn = 1;
constexpr int kAlarmColumn = 9;
// The archive's mark for a cell the table had left empty.
constexpr const char* kMissing = "-";

// Days from 0000-03-01, where the algorithms count from, to 2000-01-01.
constexpr std::int64_t kCivilTo2000 = 730'425;

// Days since 2000-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(int year, int month, int day) {
    // The year is counted from March, so a leap day falls at its end and shifts no later month.
    // For 2000-01-01 y is 1999, era 4, yoe 399, mp 10, doy 306 and doe 146,037; 4 * 146,097 +
    // 146,037 is 730,425, and the result is 0. A day past the month's end runs on: 31 April gets
    // the number of 1 May.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted first to round down and keep
    // yoe within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + doe - kCivilTo2000;
}

CalendarDate civilFromDays(std::int64_t days) {
    const std::int64_t z = days + kCivilTo2000;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t doe = z - era * 146'097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of
    // the 400-year era: doe 146,096 gives 146,096 - 100 + 4 - 1 = 145,999 and year 399, where
    // without it 146,000 / 365 would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const auto year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

bool isNumberColumn(std::size_t column) {
    return column != kNameColumn && column != kTimeColumn && column != kAlarmColumn;
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number without sign or leading zero, as the writer names year and day folders.
std::optional<int> folderNumber(const std::string& name, int low, int high) {
    // The digit and length checks come before std::stoi, which would throw on other text or on a
    // number too large for int. "7" passes, "07" does not.
    if (!allDigits(name) || name.size() > 4 || (name.size() > 1 && name.front() == '0')) {
        return std::nullopt;
    }
    const int value = std::stoi(name);
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

char csvSeparator(CsvForm form) {
    return form == CsvForm::Russian ? ';' : ',';
}

std::string csvField(const std::string& text, CsvForm form) {
    // The closing zero is needed because find_first_of reads the array as a C string.
    const char special[] = {csvSeparator(form), '"', '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string csvNumber(const std::string& text, CsvForm form) {
    if (text.empty() || text == kMissing) {
        return {};
    }
    // The mark for a missing cell has to be handled above, since a lone "-" is no number here and
    // would be written out as text.
    if (!ArchiveNumber(text)) {
        // Not what the writer makes; kept as it stands rather than lost.
        return csvField(text, form);
    }
    std::string number = text;
    if (form == CsvForm::Russian) {
        std::replace(number.begin(), number.end(), '.', ',');
    } else {
        std::replace(number.begin(), number.end(), ',', '.');
    }
    return number;
}

template <typename Visit> void forEachSubfolder(const std::filesystem::path& folder, Visit visit) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    const std::filesystem::directory_iterator end;
    // A folder that cannot be opened gives no visits. An entry whose type cannot be read is
    // skipped, and the walk goes on because increment sets error anew before the loop tests it.
    for (; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) {
            const std::u8string name = it->path().filename().u8string();
            visit(it->path(), std::string(name.begin(), name.end()));
        }
    }
}

} // namespace

std::string IsoDate(const CalendarDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string DisplayDate(const CalendarDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
    return text;
}

std::optional<CalendarDate> ParseIsoDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const std::string year = text.substr(0, 4);
    const std::string month = text.substr(5, 2);
    const std::string day = text.substr(8, 2);
    if (!allDigits(year) || !allDigits(month) || !allDigits(day)) {
        return std::nullopt;
    }
    const CalendarDate date{std::stoi(year), std::stoi(month), std::stoi(day)};
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) {
        return std::nullopt;
    }
    return date;
}

std::int64_t WallSeconds(const CalendarDate& date, int hours, int minutes, int seconds) {
    return daysFromCivil(date.year, date.month, date.day) * kSecondsPerDay + hours * 3600 +
           minutes * 60 + seconds;
}

CalendarDate DateOfWallSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / kSecondsPerDay;
    // Rounds down for times before 2000: -1 / 86,400 is 0 with remainder -1, so the day becomes
    // -1, which is 1999-12-31.
    if (seconds % kSecondsPerDay < 0) {
        --days;
    }
    return civilFromDays(days);
}

std::string IsoTimeStamp(std::int64_t wallSeconds) {
    const CalendarDate date = DateOfWallSeconds(wallSeconds);
    // Not negative even before 2000, as the date was rounded down: -1 gives 86,399, hence
    // 23:59:59.
    const std::int64_t ofDay =
        wallSeconds - daysFromCivil(date.year, date.month, date.day) * kSecondsPerDay;
    const auto hours = static_cast<int>(ofDay / 3600);
    const auto minutes = static_cast<int>(ofDay / 60 % 60);
    const auto seconds = static_cast<int>(ofDay % 60);
    char text[48];
    std::snprintf(text, sizeof text, "%sT%02d:%02d:%02d", IsoDate(date).c_str(), hours, minutes,
                  seconds);
    return text;
}

std::optional<int> SecondsOfDay(const std::string& timeText) {
    if (timeText.size() != 8 || timeText[2] != ':' || timeText[5] != ':') {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    for (std::size_t k = 0; k < 3; ++k) {
        // The pairs start at 0, 3 and 6, stepping over the colons: "12:34:56" gives 43,200 + 2,040
        // + 56 = 45,296.
        const char high = timeText[k * 3];
        const char low = timeText[k * 3 + 1];
        if (high < '0' || high > '9' || low < '0' || low > '9') {
            return std::nullopt;
        }
        parts[k] = (high - '0') * 10 + (low - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

int TrendCurveColumn(TrendCurve curve) {
    // The curves' columns follow name and time without a gap, from 2 for Humidity to 5 for T2, so
    // the enum's order must match the table's.
    return 2 + static_cast<int>(curve);
}

std::optional<double> ArchiveNumber(const std::string& text) {
    if (text.empty() || text.size() > 32) {
        return std::nullopt;
    }
    char buffer[40];
    std::size_t size = 0;
    for (const char c : text) {
        if (!(c == '-' || c == ',' || c == '.' || (c >= '0' && c <= '9'))) {
            return std::nullopt;
        }
        // from_chars takes only a point, whatever the locale. The 32-character limit above keeps
        // size within the buffer.
        buffer[size++] = c == ',' ? '.' : c;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + size, value);
    // The whole text has to be used up: "1,234.5" becomes "1.234.5", parsing stops at the second
    // point, and the cell is refused.
    if (error != std::errc{} || end != buffer + size) {
        return std::nullopt;
    }
    return value;
}

std::optional<ArchiveRow> ArchiveRowFromCells(const CalendarDate& date, ArchiveCells cells) {
    const auto ofDay = SecondsOfDay(cells[kTimeColumn]);
    if (!ofDay) {
        return std::nullopt;
    }
    ArchiveRow row;
    row.time = WallSeconds(date, 0, 0, *ofDay);
    for (std::size_t k = 0; k < kTrendCurveCount; ++k) {
        const auto column = static_cast<std::size_t>(TrendCurveColumn(static_cast<TrendCurve>(k)));
        row.values[k] =
            ArchiveNumber(cells[column]).value_or(std::numeric_limits<double>::quiet_NaN());
    }
    // Moved last, because the loop above still reads the cells.
    row.cells = std::move(cells);
    return row;
}

bool ReadArchiveDay(const std::filesystem::path& file, const CalendarDate& date,
                    std::vector<ArchiveRow>& rows) {
    rows.clear();
    // About one row for every 50 bytes, as the writer writes them: spares the copies of a
    // growing table.
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // An unknown size only skips the reservation; whether the file was read is decided by
    // ReadArchiveLines.
    if (!error) {
        rows.reserve(static_cast<std::size_t>(size / 50));
    }
    const bool read = ReadArchiveLines(file, [&](int, ArchiveCells& cells, std::size_t) {
        if (auto row = ArchiveRowFromCells(date, std::move(cells))) {
            rows.push_back(std::move(*row));
        }
    });
    // Lines go in as they arrived; a unit whose clock was set back mid-day wrote some
    // out of order, and a trend drawn in file order would run back on itself.
    if (!std::is_sorted(rows.begin(), rows.end(),
                        [](const ArchiveRow& a, const ArchiveRow& b) { return a.time < b.time; })) {
        // Stable, so rows of the same second keep their order in the file.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ArchiveRow& a, const ArchiveRow& b) { return a.time < b.time; });
    }
    return read;
}

std::filesystem::path ArchiveDayFile(const std::string& dataFolder, const CalendarDate& date,
                                     int channel) {
    return ArchiveFile(ArchiveFolder(dataFolder, date.year, date.month, date.day), channel);
}

std::vector<CalendarDate> ArchiveDays(const std::string& dataFolder, int channel) {
    std::vector<CalendarDate> days;
    forEachSubfolder(PathFromUtf8(dataFolder), [&](const std::filesystem::path& yearFolder,
                                                   const std::string& yearName) {
        const auto year = folderNumber(yearName, 2000, 2100);
        if (!year) {
            return;
        }
        // Months are looked up by the name MonthName gives, so other folders in a year are ignored
        // and a missing month adds nothing.
        for (int month = 1; month <= 12; ++month) {
            forEachSubfolder(
                yearFolder / PathFromUtf8(MonthName(month)),
                [&](const std::filesystem::path& dayFolder, const std::string& dayName) {
                    const auto day = folderNumber(dayName, 1, 31);
                    std::error_code error;
                    if (day &&
                        std::filesystem::is_regular_file(ArchiveFile(dayFolder, channel), error)) {
                        days.push_back({*year, month, *day});
                    }
                });
        }
    });
    // A directory is walked in no particular order. Dates compare by year, then month, then day,
    // in the order CalendarDate declares them.
    std::sort(days.begin(), days.end());
    return days;
}

void WriteArchiveCsv(std::ostream& out, const std::vector<ArchiveRow>& rows, CsvForm form) {
    const char separator = csvSeparator(form);
    const auto& headers = MeasurementHeaders();
    std::string line = form == CsvForm::Russian ? "\xEF\xBB\xBF" : "";
    // The time goes first in the header and is skipped in the loop, just as in the rows below;
    // both have to keep the same order or the headers stand over the wrong columns.
    line += csvField(headers.at(kTimeColumn), form);
    for (std::size_t column = 0; column < headers.size(); ++column) {
        if (column != kTimeColumn) {
            line += separator + csvField(headers[column], form);
        }
    }
    out << line << "\r\n";
    for (const ArchiveRow& row : rows) {
        line = IsoTimeStamp(row.time);
        for (std::size_t column = 0; column < row.cells.size(); ++column) {
            if (column == kTimeColumn) {
                continue;
            }
            line += separator;
            // Only number columns have their decimal separator changed; in name and alarm texts
            // points and commas stay as they are.
            line += isNumberColumn(column) ? csvNumber(row.cells[column], form)
                                           : csvField(row.cells[column], form);
        }
        out << line << "\r\n";
    }
}

} // namespace tl7r
