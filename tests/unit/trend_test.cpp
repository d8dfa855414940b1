// The trend window and the archive day behind it: a day's file read back as rows, the rows
// written for a spreadsheet, and the live series fed by the measurements the tables show.
#include "core/measure/archive_day.h"
#include "core/measure/cp1251.h"
#include "core/measure/trend_columns.h"
#include "core/measure/trend_form.h"
#include "measure_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace tl7r::test {
namespace {

// The date of the fixture's default Cmd52 measurement: a row taken from Cmd52{} is expected at
// 08:05:09 on this day. Archive lines carry only a time of day, so the same date is handed to the
// reader to complete them.
const CalendarDate kMarch5{2012, 3, 5};

// Binary mode keeps "\r\n" and the code page bytes as they lie on disk, so comparisons are byte
// for byte. A file that can't be opened gives an empty string.
std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed when the
// statement ends and a reader can open the file straight after.
void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The result already ends in its own line break, so lines are joined by plain concatenation, and a
// cut-off line is made by dropping the last two bytes.
std::string line(std::vector<std::string> cells) {
    return ArchiveLine(cells);
}

std::string csvOf(const std::vector<ArchiveRow>& rows) {
    std::ostringstream out;
    WriteArchiveCsv(out, rows);
    return out.str();
}

class TrendTest : public MeasureFixture {
protected:
    // Builds the form on first use and then wires it up. A measurement received before the first
    // call never reaches it, and signals sent while it is being constructed are not counted.
    TTrendForm& trend() {
        if (!trend_) {
            trend_ = std::make_unique<TTrendForm>(
                TTrendForm::Parts{fake.clock, fake.prompts, fake.fileDialogs, dataFolder.string()});
            // Stands in for the main program's wiring: the form is fed by the signal that carries
            // a shown measurement, with both the record and the cell texts.
            live().measurementShown.connect([this](int channel, const MeasurementRecord& record,
                                                   const std::vector<std::string>& cells) {
                trend_->TakeMeasurement(channel, record, cells);
            });
            trend_->seriesReset.connect([this] { ++resets; });
            trend_->rowsAppended.connect([this](std::size_t first) { appended.push_back(first); });
        }
        return *trend_;
    }

    std::filesystem::path dayFile(const CalendarDate& date, int channel) const {
        return ArchiveDayFile(dataFolder.string(), date, channel);
    }

    // Keeps the form's own row order, so a comparison checks the sorting as well as the contents.
    std::vector<std::int64_t> times() {
        std::vector<std::int64_t> result;
        for (const auto& row : trend().rows()) {
            result.push_back(row.time);
        }
        return result;
    }

    // Choosing a channel may signal a reset of its own, so tests compare this with a value noted
    // beforehand rather than with zero.
    int resets = 0;
    // One entry per append signal: the index of the first new row.
    std::vector<std::size_t> appended;

private:
    std::unique_ptr<TTrendForm> trend_;
};

TEST(ArchiveDayTest, CsvOfADayHasIsoTimesPointDecimalsEmptyMissingValuesAndQuotedTexts) {
    // The process id keeps test processes running side by side out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("tl7r_csv_" + std::to_string(::getpid()));
    const auto file = folder / "day.mes";
    writeBytes(file, line(MeasurementHeaders()) +
                         line({"Канал 3", "08:05:09", "12,34", "876,5", "-5,2", "21,5", "256",
                               "123,4", "5", "Минимум", "7"}) +
                         "\r\n" +
                         line({"Канал 3", "08:05:10", "12", "-", "-5,2", "21,5", "256", "123,4",
                               "5", "-", "7"}));
    // The file is in the archive's code page; the CSV is UTF-8.
    ASSERT_NE(readBytes(file).find(Utf8ToCp1251("Минимум")), std::string::npos);

    std::vector<ArchiveRow> rows;
    ASSERT_TRUE(ReadArchiveDay(file, kMarch5, rows));
    // The "-" in the density column becomes an empty field, while the same "-" in the alarm column
    // is text and stays. Header names that contain a comma are quoted, and the blank line in the
    // file leaves no row.
    EXPECT_EQ(csvOf(rows),
              "Время,Имя канала,\"Влажность, %\",\"Плотность, кг/м3\",\"Т1, град С\","
              "\"Т2, град С\",Период,CS1,CS2,Сигнализация,Адрес датчика\r\n"
              "2012-03-05T08:05:09,Канал 3,12.34,876.5,-5.2,21.5,256,123.4,5,Минимум,7\r\n"
              "2012-03-05T08:05:10,Канал 3,12,,-5.2,21.5,256,123.4,5,-,7\r\n");

    // Texts the writer never makes still reach the spreadsheet as one field each.
    rows.resize(1);
    // Cells keep the order of the archive line, time included: 0 is the channel name, 1 the time,
    // 3 the density and 9 the alarm.
    rows[0].cells[9] = "Авар. \"макс\", 2";
    rows[0].cells[3] = "обрыв";
    const std::string csv = csvOf(rows);
    // A text in a number column that is neither a number nor "-" goes out unchanged.
    EXPECT_NE(csv.find(",12.34,обрыв,-5.2,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",\"Авар. \"\"макс\"\", 2\",7\r\n"), std::string::npos) << csv;
    std::filesystem::remove_all(folder);
}

TEST(ArchiveDayTest, CsvForRussianSettingsSplitsAtSemicolonsWithCommaDecimals) {
    // The density is given with a point and the other numbers with a comma; both must be read, and
    // each form then writes its own decimal sign throughout.
    const auto row = ArchiveRowFromCells(kMarch5, {"Канал 3", "08:05:09", "12,34", "876.5", "-5,2",
                                                   "21,5", "256", "123,4", "5", "Мин; макс", "7"});
    ASSERT_TRUE(row);
    const std::vector<ArchiveRow> rows{*row};
    const std::string header = "Имя канала,\"Влажность, %\",\"Плотность, кг/м3\",\"Т1, град С\","
                               "\"Т2, град С\",Период,CS1,CS2,Сигнализация,Адрес датчика\r\n";
    // The header keeps its commas inside the names; only the separator between them changes.
    std::string russianHeader = "Имя канала;Влажность, %;Плотность, кг/м3;Т1, град С;"
                                "Т2, град С;Период;CS1;CS2;Сигнализация;Адрес датчика\r\n";
    // Quoting depends on the separator in use. "Мин; макс" is quoted only in the Russian form,
    // where 12,34 and the header names with commas need no quotes. That form also starts with the
    // UTF-8 byte order mark.
    const struct {
        CsvForm form;
        std::string expected;
    } cases[] = {
        {CsvForm::Plain,
         "Время," + header +
             "2012-03-05T08:05:09,Канал 3,12.34,876.5,-5.2,21.5,256,123.4,5,Мин; макс,7\r\n"},
        {CsvForm::Russian,
         "\xEF\xBB\xBFВремя;" + russianHeader +
             "2012-03-05T08:05:09;Канал 3;12,34;876,5;-5,2;21,5;256;123,4;5;\"Мин; макс\";7\r\n"},
    };
    for (const auto& test : cases) {
        std::ostringstream out;
        WriteArchiveCsv(out, rows, test.form);
        EXPECT_EQ(out.str(), test.expected) << static_cast<int>(test.form);
    }
}

TEST(TrendColumnsTest, ALongSeriesIsDrawnFromTwoPointsAColumnKeepingEachColumnsExtremes) {
    constexpr int kWidth = 640;
    constexpr int kPoints = 100'000;
    TrendColumns columns;
    // 100,000 points over 640 columns is about 156 to a column.
    columns.reset(0, kPoints, kWidth);
    // Per column the lowest and highest value of the whole series; a point says whether it
    // changed what is drawn.
    std::map<int, std::pair<double, double>> extremes;
    for (int i = 0; i < kPoints; ++i) {
        // The spikes on every 97th and 89th point are single samples on top of the sine. Thinning
        // by taking every n-th point would lose them; keeping each column's extremes must not.
        const double y = std::sin(i * 0.013) * 40 + (i % 97 == 0 ? 30 : 0) - (i % 89 == 0 ? 25 : 0);
        const std::size_t before = columns.pointCount();
        // Copying all points on each of 100,000 rounds would be slow, so the full before-and-after
        // comparison is made on every 1000th only.
        const std::vector<TrendPoint> was =
            i % 1000 == 0 ? columns.points() : std::vector<TrendPoint>{};
        const bool changed = columns.add({double(i), y});
        // The test works out the column by itself: point 156 gives 0.998 and falls in column 0,
        // point 157 gives 1.005 and falls in column 1.
        const int column = static_cast<int>(std::floor(double(i) / kPoints * kWidth));
        auto [it, fresh] = extremes.try_emplace(column, y, y);
        // Worked out before the stored pair is updated below. The comparison is strict, so a value
        // that merely equals the column's low or high changes nothing.
        const bool extreme = fresh || y < it->second.first || y > it->second.second;
        EXPECT_EQ(changed, extreme) << i;
        if (!changed && i % 1000 == 0) {
            const std::vector<TrendPoint> now = columns.points();
            EXPECT_EQ(now.size(), before);
            EXPECT_TRUE(std::equal(
                now.begin(), now.end(), was.begin(), was.end(),
                [](const TrendPoint& a, const TrendPoint& b) { return a.x == b.x && a.y == b.y; }));
        }
        it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
    }
    const std::vector<TrendPoint> points = columns.points();
    EXPECT_LE(points.size(), std::size_t{2 * kWidth});
    EXPECT_EQ(points.size(), columns.pointCount());
    // A column's low and high come out in the order of their times, not low first, so the line
    // never runs backwards.
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const TrendPoint& a, const TrendPoint& b) { return a.x < b.x; }));
    std::map<int, std::pair<double, double>> drawn;
    for (const TrendPoint& point : points) {
        const int column = static_cast<int>(std::floor(point.x / kPoints * kWidth));
        auto [it, fresh] = drawn.try_emplace(column, point.y, point.y);
        it->second = {std::min(it->second.first, point.y), std::max(it->second.second, point.y)};
    }
    // Exact equality of doubles is right here: the points drawn are points of the series, not
    // averages, and every column of the series must appear.
    EXPECT_EQ(drawn, extremes);

    // Points off the range each side keep one column, so the line runs on out of sight.
    columns.reset(100, 200, 10);
    for (const double x : {10.0, 50.0, 150.0, 250.0, 300.0}) {
        columns.add({x, x});
    }
    const std::vector<TrendPoint> edges = columns.points();
    ASSERT_EQ(edges.size(), 5u);
    EXPECT_EQ(edges.front().x, 10.0);
    EXPECT_EQ(edges.back().x, 300.0);
}

TEST(ArchiveDayTest, DayFileReadsEveryMeasurementLineWhateverSurroundsIt) {
    // The two times lie one second inside either end of the day: 23:59:59 is midnight + 86399.
    const std::string first =
        line({"Канал 1", "00:00:01", "1,5", "800", "20", "19", "1", "1", "1", "-", "3"});
    const std::string second =
        line({"Канал 1", "23:59:59", "2,5", "801", "21", "20", "1", "1", "1", "-", "3"});
    const std::int64_t midnight = WallSeconds(kMarch5, 0, 0, 0);
    // A last line without its line end still counts, a line with an impossible time is dropped
    // without ending the read, and lines out of order come back sorted by time. A file with only a
    // header is a success with no rows.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::int64_t> times;
    } cases[] = {
        {"header and two lines",
         line(MeasurementHeaders()) + first + second,
         {midnight + 1, midnight + 86399}},
        {"without a header", first + second, {midnight + 1, midnight + 86399}},
        {"blank lines around",
         "\r\n" + line(MeasurementHeaders()) + "\r\n\r\n" + first + "\r\n" + second + "\r\n",
         {midnight + 1, midnight + 86399}},
        {"last line cut before its end",
         first + second.substr(0, second.size() - 2),
         {midnight + 1, midnight + 86399}},
        {"damaged line between",
         first + line({"Канал 1", "25:61:00", "1"}) + second,
         {midnight + 1, midnight + 86399}},
        {"clock set back", second + first, {midnight + 1, midnight + 86399}},
        {"header only", line(MeasurementHeaders()), {}},
    };
    const auto file = std::filesystem::temp_directory_path() /
                      ("tl7r_day_" + std::to_string(::getpid()) + ".mes");
    // Every case overwrites the same file and reads into a fresh vector, so nothing carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, c.bytes);
        std::vector<ArchiveRow> rows;
        ASSERT_TRUE(ReadArchiveDay(file, kMarch5, rows));
        std::vector<std::int64_t> times;
        for (const auto& row : rows) {
            times.push_back(row.time);
        }
        EXPECT_EQ(times, c.times);
    }
    std::filesystem::remove(file);
    std::vector<ArchiveRow> rows;
    // A missing file is reported as a failure, unlike a day that has a file but no measurements.
    EXPECT_FALSE(ReadArchiveDay(file, kMarch5, rows));
}

TEST(ArchiveDayTest, TimesAndDatesConvertBothWays) {
    // Seconds count from the start of 2000. Noon on 1999-12-31 is therefore -43200, and converting
    // it back must round the day down, not toward zero.
    EXPECT_EQ(WallSeconds({2000, 1, 1}, 0, 0, 0), 0);
    EXPECT_EQ(IsoTimeStamp(WallSeconds({2024, 2, 29}, 23, 59, 58)), "2024-02-29T23:59:58");
    // Two seconds past 23:59:58 on a leap day cross both the day and the month.
    EXPECT_EQ(IsoTimeStamp(WallSeconds({2024, 2, 29}, 23, 59, 58) + 2), "2024-03-01T00:00:00");
    EXPECT_EQ(IsoTimeStamp(WallSeconds({1999, 12, 31}, 12, 0, 0)), "1999-12-31T12:00:00");
    EXPECT_EQ(ParseIsoDate("2026-12-15"), (CalendarDate{2026, 12, 15}));
    // Besides ranges, the digit count matters: "2026-1-15" is refused for its one-digit month.
    for (const char* bad : {"2026-13-01", "2026-12-00", "2026-12-32", "2026-1-15", "15.12.2026"}) {
        EXPECT_FALSE(ParseIsoDate(bad)) << bad;
    }
    EXPECT_EQ(ArchiveNumber("-5,2"), -5.2);
    EXPECT_EQ(ArchiveNumber("12.34"), 12.34);
    // The whole text has to be one number, so a second separator or a trailing unit rejects it
    // instead of yielding the leading part.
    for (const char* bad : {"", "-", "1,2,3", "12 %", "нет"}) {
        EXPECT_FALSE(ArchiveNumber(bad)) << bad;
    }
}

TEST_F(TrendTest, DaysOfTheArchiveAreThoseWithAFileOfTheChannel) {
    // Files are made out of date order so that the sorted list below proves something.
    // Single-digit and two-digit days are both present.
    writeBytes(dayFile({2026, 12, 1}, 2), line(MeasurementHeaders()));
    writeBytes(dayFile({2025, 1, 31}, 2), line(MeasurementHeaders()));
    writeBytes(dayFile({2026, 11, 9}, 2), line(MeasurementHeaders()));
    writeBytes(dayFile({2026, 11, 10}, 0), line(MeasurementHeaders()));
    // Not a folder the writer makes: it names days without a leading zero.
    writeBytes(dataFolder / "2026" / "Декабрь" / "07" / "Измерения по каналу 3.mes",
               line(MeasurementHeaders()));
    // A folder that isn't a year must be passed over by the search.
    std::filesystem::create_directories(dataFolder / "notes");

    trend().cbChannelChange(2);
    EXPECT_EQ(trend().days(),
              (std::vector<CalendarDate>{{2025, 1, 31}, {2026, 11, 9}, {2026, 12, 1}}));
    // The latest day is the one offered first.
    EXPECT_EQ(trend().dayIndex(), 2);
    // Changing the channel builds the list anew: the day with a file for channel 0 only was absent
    // above and is now the sole entry.
    trend().cbChannelChange(0);
    EXPECT_EQ(trend().days(), (std::vector<CalendarDate>{{2026, 11, 10}}));
}

TEST_F(TrendTest, LiveSeriesTakesTheChosenChannelsMeasurementsAsTheyArrive) {
    trend().cbChannelChange(2);
    const int resetsBefore = resets;
    receive(Cmd52{});
    // Same measurement on another channel; it must leave no row here.
    receive(Cmd52{}.on(3));
    Cmd52 status;
    // A status-only record carries no measurement, so it adds no row either.
    status.length = kStatusOnlyLength;
    status.status = status::kNoSignal;
    receive(status);
    Cmd52 later;
    // Stamps run second, minute, hour, day, month, two-digit year: this is 08:05:10 on 5 March
    // 2012.
    later.stamp = {10, 5, 8, 5, 3, 12};
    // Humidity travels in hundredths, so 1300 is expected as 13.0 in the second row.
    later.humidity = 1300;
    receive(later);

    ASSERT_EQ(trend().rows().size(), 2U);
    // Rows arriving in time order are announced as appends, one at a time, with no reset of the
    // series.
    EXPECT_EQ(appended, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(resets, resetsBefore);
    const ArchiveRow& row = trend().rows()[0];
    EXPECT_EQ(row.time, WallSeconds(kMarch5, 8, 5, 9));
    // Values hold the measured quantities alone: humidity, density and the two temperatures,
    // numbered from 0, unlike the cells.
    EXPECT_DOUBLE_EQ(row.values[0], 12.34);
    EXPECT_DOUBLE_EQ(row.values[1], 876.5);
    EXPECT_DOUBLE_EQ(row.values[2], -5.2);
    EXPECT_DOUBLE_EQ(row.values[3], 21.5);
    EXPECT_EQ(row.cells[0], "Канал 3");
    EXPECT_EQ(trend().rows()[1].values[0], 13.0);
    // 0.6 s past the first row is only 0.4 s short of the second, so the nearer one is row 1.
    EXPECT_EQ(trend().rowNear(static_cast<double>(WallSeconds(kMarch5, 8, 5, 9)) + 0.6), 1U);
    EXPECT_EQ(trend().valueText(0), "05.03.2012 08:05:09   Влажность: 12,34 %   Плотность: "
                                    "876,5 кг/м3");

    // What the live series took is what the archive wrote: a day chosen reads the same rows.
    const auto liveRows = trend().rows();
    // The day's file was written by the measurements received above, after the channel was chosen,
    // so the click comes before day 0 is picked.
    trend().MMTrendClick();
    trend().cbDayChange(0);
    ASSERT_EQ(trend().source(), TrendSource::Day);
    ASSERT_EQ(trend().rows().size(), liveRows.size());
    for (std::size_t i = 0; i < liveRows.size(); ++i) {
        EXPECT_EQ(trend().rows()[i].cells, liveRows[i].cells);
        EXPECT_EQ(trend().rows()[i].time, liveRows[i].time);
    }
    // A day on show takes no live measurement.
    receive(Cmd52{});
    EXPECT_EQ(trend().rows().size(), liveRows.size());
}

TEST_F(TrendTest, LiveSeriesKeepsTheLastDayInTimeOrder) {
    trend().cbChannelChange(2);
    Cmd52 record;
    record.stamp = {0, 0, 8, 5, 3, 12};
    receive(record);
    record.stamp = {0, 0, 9, 5, 3, 12};
    receive(record);
    // The unit's clock set back: the row goes where its time is.
    record.stamp = {30, 30, 8, 5, 3, 12};
    const int resetsBefore = resets;
    receive(record);
    // An append signal can only describe new rows at the end, so a row put in the middle is
    // announced as a reset.
    EXPECT_EQ(resets, resetsBefore + 1);
    EXPECT_EQ(times(), (std::vector<std::int64_t>{WallSeconds(kMarch5, 8, 0, 0),
                                                  WallSeconds(kMarch5, 8, 30, 30),
                                                  WallSeconds(kMarch5, 9, 0, 0)}));

    // Within the slack past a day nothing goes; beyond it, all older than a day go at once.
    record.stamp = {0, 5, 8, 6, 3, 12};
    receive(record);
    // At 08:05 the next day the 08:00 row is 24 h 5 min old, and still there.
    EXPECT_EQ(trend().rows().size(), 4U);
    record.stamp = {0, 40, 9, 6, 3, 12};
    receive(record);
    // At 09:40 the limit is 09:40 of the day before. The rows of 08:00, 08:30:30 and 09:00 all
    // fall behind it and go with a single reset, not one each.
    EXPECT_EQ(resets, resetsBefore + 2);
    EXPECT_EQ(times(), (std::vector<std::int64_t>{WallSeconds({2012, 3, 6}, 8, 5, 0),
                                                  WallSeconds({2012, 3, 6}, 9, 40, 0)}));
}

TEST_F(TrendTest, LiveSeriesStartsFromTodaysArchive) {
    // The date comes from the fake clock the form was given, not from the machine's, so the file
    // lies where the form looks for today.
    const CalendarDate today{fake.clock.time.year, fake.clock.time.month, fake.clock.time.day};
    writeBytes(dayFile(today, 4),
               line(MeasurementHeaders()) +
                   line({"Канал 5", "07:00:00", "3,5", "-", "1", "2", "1", "1", "1", "-", "9"}));
    trend().cbChannelChange(4);
    ASSERT_EQ(trend().rows().size(), 1U);
    EXPECT_EQ(trend().rows()[0].time, WallSeconds(today, 7, 0, 0));
    // A "-" in the archive becomes NaN in the values: the row is kept, with that one quantity
    // missing.
    EXPECT_TRUE(std::isnan(trend().rows()[0].values[1]));
    EXPECT_EQ(trend().statusText(), "Канал 5, текущие измерения. Измерений: 1");
}

TEST_F(TrendTest, ExportAndPictureEndInAFileOrABox) {
    trend().cbChannelChange(2);
    trend().btnExportCsvClick();
    EXPECT_EQ(fake.prompts.texts(), (std::vector<std::string>{TTrendForm::kNothingToExport}));

    receive(Cmd52{});
    const auto csv = dataFolder / "export.csv";
    // The fake dialog answers with this path until it is changed, so the second export below
    // overwrites the same file.
    fake.fileDialogs.saveAnswer = csv.string();
    trend().btnExportCsvClick();
    EXPECT_EQ(readBytes(csv), csvOf(trend().rows()));
    EXPECT_NE(trend().statusText().find(csv.string()), std::string::npos);
    // The form chosen for Russian regional settings is the one written.
    trend().CsvFormChange(CsvForm::Russian);
    trend().btnExportCsvClick();
    std::ostringstream russian;
    WriteArchiveCsv(russian, trend().rows(), CsvForm::Russian);
    EXPECT_EQ(readBytes(csv), russian.str());
    trend().CsvFormChange(CsvForm::Plain);

    // The export does not create missing folders, so this path makes the write fail and brings up
    // the CSV error.
    fake.fileDialogs.saveAnswer = (dataFolder / "missing" / "folder" / "x.csv").string();
    trend().btnExportCsvClick();
    fake.fileDialogs.saveAnswer = (dataFolder / "trend.png").string();
    std::string drawnTo;
    // Returning false plays a drawing that failed; the path is noted to show that the dialog's
    // answer was passed on.
    trend().RenderPicture = [&drawnTo](const std::string& path) {
        drawnTo = path;
        return false;
    };
    trend().btnSavePictureClick();
    EXPECT_EQ(drawnTo, (dataFolder / "trend.png").string());
    // The list covers the whole test: one text for each of the three failures in order, and none
    // for the two exports that succeeded.
    EXPECT_EQ(fake.prompts.texts(),
              (std::vector<std::string>{TTrendForm::kNothingToExport, TTrendForm::kCsvError,
                                        TTrendForm::kPictureError}));

    // A cancelled dialog is the user's own answer.
    fake.fileDialogs.saveAnswer.reset();
    trend().btnExportCsvClick();
    trend().btnSavePictureClick();
    // Still the three from before: cancelling adds no message for either button.
    EXPECT_EQ(fake.prompts.shown.size(), 3U);
}

} // namespace
} // namespace tl7r::test
