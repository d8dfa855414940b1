#pragma once

#include "core/foundation/app_settings.h"
#include "core/foundation/handler_guard.h"
#include "core/foundation/menu_model.h"
#include "core/foundation/string_grid.h"
#include "core/measure/measurement_archive.h"
#include "core/measure/measurement_record.h"
#include "core/platform/clock.h"
#include "core/platform/prompts.h"
#include "core/platform/text_measurer.h"
#include "core/platform/timer.h"
#include "core/protocol/answer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tl7r {

inline constexpr int kTableColumns = 11;
inline constexpr int kSystemTableRows = 9;
inline constexpr const char* kNoAnswerText = "КРТ не отвечает";
inline constexpr const char* kNotConnectedText = "не подключен";
inline constexpr const char* kNoDataText = "нет данных";
// The desktop's UI font: a forced family is missing or looks foreign on most desktops.
inline constexpr const char* kTableFontFamily = "";

// The column headers of both tables, which are also the archive's header line.
const std::vector<std::string>& MeasurementHeaders();

// Pixel size of a table as the window lays it out.
struct TableExtent {
    int width = 0;
    int height = 0;
    int scrollBarWidth = 0;
};

// The live side of the main window: the system table with the latest state of
// every channel, the channel table with today's measurements of one channel,
// active and query mode, the table-clear countdowns and the archive on disk.
class LiveMeasurements {
public:
    using SendByte = std::function<void(std::uint8_t command, std::uint8_t value)>;

    struct Parts {
        TimerFactory& timers;
        Clock& clock;
        TextMeasurer& textMeasurer;
        Prompts& prompts;
        AppSettings& settings;
        // Holds MMBOActive and MMQerryReg; their check marks are the mode.
        MenuModel& menu;
        // Sends CMD52 for a channel; may throw ConversionError when the unit
        // address is not a number.
        SendByte send;
        std::string dataFolder;
        char decimalSeparator = ',';
        int clearTimeoutSeconds = 0;
        int answerWaitLimit = 0;
    };

    static constexpr std::uint8_t kCommand = 52;

    // Builds both tables and loads today's history of channel 1.
    explicit LiveMeasurements(Parts parts);
    ~LiveMeasurements();
    LiveMeasurements(const LiveMeasurements&) = delete;
    LiveMeasurements& operator=(const LiveMeasurements&) = delete;

    // Starts the timers that run from start.
    void Start();

    StringGrid& systemTable() { return system_; }
    StringGrid& channelTable() { return channel_; }
    int selectedChannel() const { return selected_; }
    int currentDay() const { return currentDay_; }
    int channelCounter() const { return counter_; }
    int tickCount() const { return ticks_; }
    bool queryMode() const;

    Timer& QerryTimer() { return *queryTimer_; }
    Timer& TimerSendCMD52() { return *sendTimer_; }
    Timer& MainTableClearTimer() { return *clearTimer_; }
    Timer& TimerNewDayCheck() { return *newDayTimer_; }

    // Answer 0x34 with the decoded frame in the receive buffer.
    void HandleCMD52Answer(const Answer& answer);

    void MMBOActiveClick();
    void MMQerryRegClick();
    void QerryTimerTimer();
    void TimerSendCMD52Timer();
    void MainTableClearTimerTimer();
    void TimerNewDayCheckTimer();
    void cbChannelSwitchChange(int channel);

    void FitTableFont();
    void InitialLayout(TableExtent system);
    void LayoutTables(TableExtent system, TableExtent channel);
    // Throws SettingsWriteError when the setting cannot be stored.
    void SetClearTimeout(int seconds);
    // The port dialog's new answer time-out; the wait starts over.
    void SetAnswerWaitLimit(int seconds);
    // What a view's cell takes beside its text (margins, grid line): no text fits a column
    // narrower than its width plus this, whatever the design allowed for.
    void SetCellPadding(int pixels);

    // Whether the line can bring measurements at all: false while the port is closed or lost
    // and while the unit is in its loader, when every value shown is an old one.
    void SetLineLive(bool live) { lineLive_ = live; }
    bool lineLive() const { return lineLive_; }
    // A row holds an old value: one older than twice the period its channel is expected
    // in (the unit's own period as measured in active mode, the round of the channels in
    // query mode), or any value while the line is not live. A row showing nothing is not.
    bool RowStale(int channel) const;
    // "получено HH:MM:SS" for a row holding a value; empty otherwise.
    std::string ArrivalText(int channel) const;

    void WriteArchiveRow(int channel, int day, int month, int year);
    // Where the archive's files are opened from now on (the disk until told otherwise).
    void UseArchiveFiles(AppendingFiles& files) { archive_.useFiles(files); }
    void LoadChannelHistory(int channel);

    // Why the channel page stays without the selected channel's newest values: the unit's
    // clock shows another date than the computer's, so its measurements go to that date's
    // archive and not into today's table. Empty while its dates agree.
    const std::string& channelNote() const { return channelNote_; }
    Signal<> channelNoteChanged;

    // False while measurements are not reaching the archive; archiveStateChanged tells
    // of every failed write and of the first one that works again.
    bool archiveWriting() const { return archiveToldFolders_.empty(); }
    Signal<> archiveStateChanged;
    // Told once a measurement has filled its row and gone to the archive: the channel index,
    // the record and the row's texts as the archive took them.
    Signal<int, const MeasurementRecord&, const std::vector<std::string>&> measurementShown;

private:
    void FillMeasurementRow(int channel, const MeasurementRecord& record);
    void ShowChannelStatus(int channel, const MeasurementRecord& record);
    void resetChannelTable();
    // The channel table's columns: the designed share of the width, or what their texts need
    // in the table's font where that is more, taken from the columns that have room to spare.
    void fitChannelColumns();
    // Widens the need of each column to the texts of rows [first, last); true when one grew.
    bool measureChannelRows(int first, int last);
    void resetChannelNeeds();
    void noteUnitDate(const MeasurementRecord& record);
    int padding() const;
    void clearNoAnswerMark(int row);
    int fittedSize(int firstRow, int lastRow, int startSize) const;
    // A record changes one row: only its texts are measured again.
    void FitRowFont(int row);
    void applyTableFont();
    int widestPart(const std::string& text, bool byWord, const FontSpec& font) const;
    void reportArchive(const std::filesystem::path& folder, ArchiveWriteResult result);
    void advanceCounter() { counter_ = (counter_ + 1) % kChannelCount; }
    void sendRequest();
    std::unique_ptr<Timer> makeTimer(std::function<void()> handler);

    Parts parts_;
    HandlerGuard guard_;
    ArchiveAppender archive_;
    StringGrid system_{kTableColumns, kSystemTableRows};
    StringGrid channel_{kTableColumns, 2};
    int cellPadding_ = 0;
    std::string channelNote_;
    // Widths of the channel table's columns as the design shares them out, and what their
    // texts need; the shapes of the texts measured (digits as 0), since digits share one
    // width in UI fonts, so a day's history costs a few measurements, not one per cell.
    std::array<int, kTableColumns> channelShare_{};
    std::array<int, kTableColumns> channelNeed_{};
    std::array<std::set<std::string>, kTableColumns> channelShapes_{};
    int selected_ = 0;
    int currentDay_ = 0;
    int counter_ = 0;
    int ticks_ = 0;
    int clearTimeout_ = 0;
    int waitLimit_ = 0;
    std::array<int, kChannelCount> countdowns_{};
    // The largest font size each value row of the system table fits at: the table takes the
    // smallest of them.
    std::array<int, kChannelCount> rowFontSizes_{};
    struct Arrival {
        LocalDateTime at;
        std::int64_t ms = -1;    // on the clock's own scale; -1 when the row shows nothing
        std::int64_t period = 0; // between the last two values of the channel; 0 unknown
    };
    std::array<Arrival, kChannelCount> arrivals_{};
    bool lineLive_ = true;
    void noteArrival(int channel);
    // Folders whose failure has been told and where no write has worked since.
    std::set<std::filesystem::path> archiveToldFolders_;
    std::unique_ptr<Timer> queryTimer_;
    std::unique_ptr<Timer> sendTimer_;
    std::unique_ptr<Timer> clearTimer_;
    std::unique_ptr<Timer> newDayTimer_;
};

} // namespace tl7r
