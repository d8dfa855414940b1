#pragma once

#include "core/measure/measurement_archive.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tl7r {

struct CalendarDate {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// YYYY-MM-DD
std::string IsoDate(const CalendarDate& date);
// DD.MM.YYYY, as the program's users read dates.
std::string DisplayDate(const CalendarDate& date);
// YYYY-MM-DD with a month 1..12 and a day 1..31: the unit's clock accepts a 31st in any
// month, so the archive may hold one and it must stay reachable.
std::optional<CalendarDate> ParseIsoDate(const std::string& text);

// Seconds since 2000-01-01 00:00:00 on the PC's wall clock. The archive knows no time
// zone, and neither does the trend: every day has 86,400 seconds.
std::int64_t WallSeconds(const CalendarDate& date, int hours, int minutes, int seconds);
CalendarDate DateOfWallSeconds(std::int64_t seconds);
// YYYY-MM-DDTHH:MM:SS
std::string IsoTimeStamp(std::int64_t wallSeconds);
// hh:mm:ss as the tables write it; nothing for any other text.
std::optional<int> SecondsOfDay(const std::string& timeText);

// The plotted quantities, in the order of their columns.
enum class TrendCurve { Humidity, Density, T1, T2 };
inline constexpr std::size_t kTrendCurveCount = 4;
// Column of a table row that holds the quantity.
int TrendCurveColumn(TrendCurve curve);

// One measurement of a channel: its cells as the tables show them, its time and the
// plotted quantities (NaN where a cell holds no number).
struct ArchiveRow {
    std::int64_t time = 0;
    std::array<double, kTrendCurveCount> values{};
    ArchiveCells cells;
};

// A number cell of the tables, written with either decimal separator.
std::optional<double> ArchiveNumber(const std::string& text);

// A row of cells of `date`; nothing when its time cell is not a time.
std::optional<ArchiveRow> ArchiveRowFromCells(const CalendarDate& date, ArchiveCells cells);

// The measurement lines of one day's file, oldest first. A line whose time cell holds no
// time is left out: the header, and a line damaged on disk; so a file that lost its header
// loses no measurement. False when the file cannot be read.
bool ReadArchiveDay(const std::filesystem::path& file, const CalendarDate& date,
                    std::vector<ArchiveRow>& rows);

// The file of a channel (index 0..7) and day under the data folder.
std::filesystem::path ArchiveDayFile(const std::string& dataFolder, const CalendarDate& date,
                                     int channel);

// The days that have a file of the channel under the data folder, oldest first.
std::vector<CalendarDate> ArchiveDays(const std::string& dataFolder, int channel);

// How a spreadsheet reads a CSV file depends on the regional settings it runs with: with
// Russian ones it splits at ';' and takes ',' as the decimal separator, and a comma-separated
// file opens as one column.
enum class CsvForm {
    // Comma-separated, point decimals.
    Plain,
    // ';'-separated, comma decimals, and a UTF-8 byte order mark so the headers are not read
    // in the desktop's code page.
    Russian,
};

// The rows for a spreadsheet: UTF-8, CR LF, a header line, the time as an ISO 8601 stamp
// first, then the other columns of the tables; an empty field for a number the archive
// marked missing, fields with the separator, a quote or a line break in quotes.
void WriteArchiveCsv(std::ostream& out, const std::vector<ArchiveRow>& rows,
                     CsvForm form = CsvForm::Plain);

} // namespace tl7r
