#include "core/measure/live_measurements.h"

#include "core/foundation/time_left.h"
#include "core/measure/measurement_archive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tl7r {
namespace {

constexpr int kTickMs = 1000;
constexpr int kStartFontSize = 15;
// Keeps the search finite on a window too small for any text.
constexpr int kSmallestFontSize = 1;
constexpr int kFontPadding = 5;
constexpr int kBorder = 3;
constexpr int kAlarmColumn = 9;
constexpr int kAddressColumn = 10;
constexpr int kTimeColumn = 1;
constexpr int kFirstValueColumn = 2;
constexpr int kFitColumns = 10;
constexpr const char* kDash = "-";
// Active mode: the unit tells every channel about once a second. Query mode: one channel a
// second, so a round of all of them.
constexpr std::int64_t kActivePeriodMs = 1000;
constexpr std::int64_t kQueryPeriodMs = 1000 * kChannelCount;

int roundPixels(double value) {
    return static_cast<int>(std::lround(value));
}

std::string channelName(int channel) {
    return "Канал " + std::to_string(channel + 1);
}

// Column 0 takes a tenth, the others nine hundredths; the rounding error goes to column 9.
void spreadColumns(StringGrid& grid, int basis, int target) {
    grid.setColumnWidth(0, roundPixels(0.10 * basis));
    int sum = grid.columnWidth(0);
    for (int column = 1; column < kTableColumns; ++column) {
        grid.setColumnWidth(column, roundPixels(0.09 * basis));
        sum += grid.columnWidth(column);
    }
    if (sum != target) {
        // The extra 1 leaves the columns one pixel short of the target. For basis and target 997,
        // column 0 gets 100 and the other ten 90 each, 1000 in all; column 9 becomes 90 + 997 -
        // 1000 - 1 = 86, and the sum 996.
        grid.setColumnWidth(kAlarmColumn, grid.columnWidth(kAlarmColumn) + target - sum - 1);
    }
}

// "12.3" and "45.6" take one width: the digits of a UI font share one advance. Padding a
// number's decimals depends on its shape alone, so the shape of the stored text will do.
void takeShape(const std::string& text, std::string& shape) {
    shape.assign(text);
    for (char& c : shape) {
        if (c >= '1' && c <= '9') {
            c = '0';
        }
    }
}

} // namespace

// The order must match the column constants above, and there must be kTableColumns entries, since
// the constructor indexes the list by column. The static local is built once, so the returned
// reference stays valid.
const std::vector<std::string>& MeasurementHeaders() {
    static const std::vector<std::string> headers{
        "Имя канала", "Время", "Влажность, %", "Плотность, кг/м3", "Т1, град С",   "Т2, град С",
        "Период",     "CS1",   "CS2",          "Сигнализация",     "Адрес датчика"};
    return headers;
}

LiveMeasurements::LiveMeasurements(Parts parts)
    : parts_(std::move(parts)), guard_(parts_.prompts), archive_(DiskAppendingFiles()),
      clearTimeout_(parts_.clearTimeoutSeconds), waitLimit_(parts_.answerWaitLimit) {
    countdowns_.fill(clearTimeout_);
    const auto& headers = MeasurementHeaders();
    for (int column = 0; column < kTableColumns; ++column) {
        system_.setText(column, 0, headers[static_cast<std::size_t>(column)]);
        channel_.setText(column, 0, headers[static_cast<std::size_t>(column)]);
    }
    for (std::size_t k = 0; k < kValueDecimals.size(); ++k) {
        const int column = kFirstValueColumn + static_cast<int>(k);
        system_.setColumnDecimals(column, kValueDecimals[k], parts_.decimalSeparator);
        channel_.setColumnDecimals(column, kValueDecimals[k], parts_.decimalSeparator);
    }
    queryTimer_ = makeTimer([this] { QerryTimerTimer(); });
    sendTimer_ = makeTimer([this] { TimerSendCMD52Timer(); });
    clearTimer_ = makeTimer([this] { MainTableClearTimerTimer(); });
    newDayTimer_ = makeTimer([this] { TimerNewDayCheckTimer(); });
    channelShare_.fill(StringGrid::kDefaultColumnWidth);
    LoadChannelHistory(selected_);
}

LiveMeasurements::~LiveMeasurements() = default;

// The timer comes back set up but not started. Its handler is wrapped by guard_, so the tick
// methods below carry no error handling of their own.
std::unique_ptr<Timer> LiveMeasurements::makeTimer(std::function<void()> handler) {
    auto timer = parts_.timers.createTimer();
    timer->setInterval(kTickMs);
    timer->setHandler(guard_.wrap(std::move(handler)));
    return timer;
}

// The other two timers start later: the query timer when query mode is chosen, the send timer when
// an answer arrives in that mode.
void LiveMeasurements::Start() {
    clearTimer_->start();
    newDayTimer_->start();
}

// The menu's check mark is the only record of the mode; no second flag has to be kept in step with
// it.
bool LiveMeasurements::queryMode() const {
    return parts_.menu.item("MMQerryReg").checked;
}

void LiveMeasurements::HandleCMD52Answer(const Answer& answer) {
    const auto parsed = MeasurementRecord::FromAnswer(answer, parts_.clock.now());
    if (!parsed) {
        return;
    }
    const MeasurementRecord& record = *parsed;
    const int channel = record.channel();
    if (channel >= kChannelCount) {
        return;
    }
    // Restarted before the plausibility check: even an answer whose values are rejected shows that
    // the channel is alive, and its row is not cleared yet.
    countdowns_[static_cast<std::size_t>(channel)] = clearTimeout_;
    // Leaving here keeps ticks_ and counter_ as they are, so in query mode the wait for this
    // channel goes on and can still run out.
    if (!record.plausible()) {
        return;
    }
    // The channel answers again: whatever comes next, it is no longer silent.
    clearNoAnswerMark(channel + 1);
    if (record.routedStatus() != status::kValid) {
        ShowChannelStatus(channel, record);
    } else if (!record.statusOnly()) {
        // A status-only answer saying "valid" brings no values to show.
        FillMeasurementRow(channel, record);
    }
    if (queryMode()) {
        // The answer ends the wait, so QerryTimerTimer starts counting afresh for the next
        // channel. The request itself goes out when sendTimer_ fires, one interval later.
        ticks_ = 0;
        advanceCounter();
        sendTimer_->start();
    } else {
        // In active mode the unit reports unasked, so a request still pending from query mode is
        // dropped.
        sendTimer_->stop();
    }
}

void LiveMeasurements::FillMeasurementRow(int channel, const MeasurementRecord& record) {
    const int row = channel + 1;
    noteArrival(channel);
    // Fresh values in the colours of fresh values: no red left from a mark or a status.
    for (int column = 0; column < kTableColumns; ++column) {
        GridCell& cell = system_.cell(column, row);
        cell.colour = CellColour::WindowText;
        cell.italic = false;
    }
    system_.setText(kTimeColumn, row, TimeText(record.hours(), record.minutes(), record.seconds()));
    system_.setText(0, row, channelName(channel));
    system_.setText(kAddressColumn, row, std::to_string(record.sensorAddress()));
    const auto values = ValueTexts(record, parts_.decimalSeparator);
    for (std::size_t k = 0; k < values.size(); ++k) {
        system_.setText(static_cast<int>(k) + kFirstValueColumn, row, values[k]);
    }
    GridCell& alarmCell = system_.cell(kAlarmColumn, row);
    alarmCell.text = std::string(kDash);
    const std::uint8_t alarms = record.alarms();
    if ((alarms & alarm::kMinimum) != 0) {
        alarmCell.text = std::string("Минимум");
        alarmCell.colour = CellColour::Green;
    }
    if ((alarms & alarm::kMaximum) != 0) {
        alarmCell.text = std::string("Максимум");
        alarmCell.colour = CellColour::Violet;
    }
    if ((alarms & alarm::kEmergencyMaximum) != 0) {
        alarmCell.text = std::string("Авар. максимум");
        alarmCell.colour = CellColour::Red;
    }
    FitRowFont(row);
    system_.changed.notify();

    if (channel == selected_) {
        noteUnitDate(record);
    }
    if (record.day() == currentDay_ && channel == selected_) {
        if (!channel_.text(kTimeColumn, 1).empty()) {
            channel_.addRow();
        }
        const int last = channel_.rowCount() - 1;
        for (int column = 0; column < kTableColumns; ++column) {
            channel_.setText(column, last, system_.text(column, row));
        }
        channel_.rowsChanged.notify(last, last + 1);
        if (measureChannelRows(last, last + 1)) {
            fitChannelColumns();
        }
    }
    WriteArchiveRow(channel, record.day(), record.month(), record.year());
    std::vector<std::string> cells;
    cells.reserve(kTableColumns);
    for (int column = 0; column < kTableColumns; ++column) {
        cells.push_back(system_.text(column, row));
    }
    measurementShown.notify(channel, record, cells);
}

// A unit whose clock was never set, or runs a day off, files every value under its own date:
// the channel page, which shows the computer's today, would stay empty without a word.
void LiveMeasurements::noteUnitDate(const MeasurementRecord& record) {
    const LocalDateTime today = parts_.clock.now();
    const bool sameDate = record.day() == today.day && record.month() == today.month &&
                          2000 + record.year() == today.year;
    const auto dateText = [](int day, int month, int year) {
        char text[40];
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
        return std::string(text);
    };
    std::string note;
    if (!sameDate) {
        note = "Часы БО: " + dateText(record.day(), record.month(), 2000 + record.year()) +
               ", компьютер: " + dateText(today.day, today.month, today.year) +
               " — измерения идут в архив по дате БО, а здесь архив за сегодня (Настройка → "
               "Дата и время)";
    }
    if (note != channelNote_) {
        channelNote_ = std::move(note);
        channelNoteChanged.notify();
    }
}

void LiveMeasurements::ShowChannelStatus(int channel, const MeasurementRecord& record) {
    const int row = channel + 1;
    noteArrival(channel);
    GridCell& address = system_.cell(kAddressColumn, row);
    address.italic = false;
    switch (record.routedStatus()) {
    case status::kWaiting:
        address.sandClock = true;
        break;
    case status::kNoSignal: {
        std::string text = "Нет сигнала (" + std::to_string(record.sensorAddress()) + ")";
        if (address.text == text) {
            system_.changed.notify();
            return;
        }
        address.text = std::move(text);
        address.colour = CellColour::Red;
        for (int column = 1; column <= kAlarmColumn; ++column) {
            system_.setText(column, row, kDash);
        }
        break;
    }
    case status::kNotConnected:
        if (address.text == kNotConnectedText) {
            system_.changed.notify();
            return;
        }
        address.text = std::string(kNotConnectedText);
        address.colour = CellColour::ScrollBar;
        address.italic = true;
        break;
    default:
        break;
    }
    system_.setText(0, row, channelName(channel));
    FitRowFont(row);
    system_.changed.notify();
}

// The header holds the longest texts ("Плотность, кг/м3"): fitted together with the values
// it kept them tiny in cells several lines tall. The values get the size they fit, and the
// header its own, never larger.
void LiveMeasurements::FitTableFont() {
    for (int row = 1; row < kSystemTableRows; ++row) {
        rowFontSizes_.at(static_cast<std::size_t>(row - 1)) = fittedSize(row, row, kStartFontSize);
    }
    applyTableFont();
}

void LiveMeasurements::FitRowFont(int row) {
    if (rowFontSizes_.front() == 0) {
        FitTableFont(); // the other rows were never measured
        return;
    }
    rowFontSizes_.at(static_cast<std::size_t>(row - 1)) = fittedSize(row, row, kStartFontSize);
    // The header's texts and columns are as they were: at the same size it fits as it did.
    if (*std::min_element(rowFontSizes_.begin(), rowFontSizes_.end()) != system_.fontSize()) {
        applyTableFont();
    }
}

// A text fits a column at any size below one it fits at, so the size at which every row
// fits is the smallest of the rows' own.
void LiveMeasurements::applyTableFont() {
    const int size = *std::min_element(rowFontSizes_.begin(), rowFontSizes_.end());
    const int headerSize = fittedSize(0, 0, size);
    if (size != system_.fontSize() || headerSize != system_.headerFontSize()) {
        system_.setFontSize(size);
        system_.setHeaderFontSize(headerSize);
        system_.geometryChanged.notify();
    }
}

// The largest size from startSize down at which every text of the rows fits its column. The
// alarm and status texts of the values ("Авар. максимум", "Нет сигнала (7)") wrap in their
// tall cells, so there only each word has to fit.
int LiveMeasurements::fittedSize(int firstRow, int lastRow, int startSize) const {
    int size = startSize;
    const int lastColumn = firstRow > 0 ? kAddressColumn : kFitColumns - 1;
    for (int column = 0; column <= lastColumn; ++column) {
        const int width = system_.columnWidth(column);
        bool fits = false;
        while (!fits) {
            const FontSpec font{kTableFontFamily, size, false, false};
            fits = true;
            for (int row = firstRow; row <= lastRow; ++row) {
                const bool wraps = row > 0 && column >= kAlarmColumn;
                if (width < widestPart(system_.displayText(column, row), wraps, font) + padding()) {
                    fits = false;
                    break;
                }
            }
            if (!fits && size <= kSmallestFontSize) {
                break;
            }
            if (!fits) {
                --size;
            }
        }
    }
    return size;
}

int LiveMeasurements::widestPart(const std::string& text, bool byWord, const FontSpec& font) const {
    if (!byWord) {
        return parts_.textMeasurer.textWidth(text, font);
    }
    // Splits at spaces and keeps the widest piece: "Нет сигнала (7)" is measured as three. For the
    // last word find gives npos, which min cuts to the text's size, and start then passes the end.
    // A space byte cannot occur inside a UTF-8 character, so no letter is cut in two.
    int widest = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        widest =
            std::max(widest, parts_.textMeasurer.textWidth(text.substr(start, end - start), font));
        start = end + 1;
    }
    return widest;
}

void LiveMeasurements::InitialLayout(TableExtent system) {
    const int columnWidth = roundPixels(0.1 * (system.width - kBorder));
    int sum = 0;
    for (int column = 0; column <= kAlarmColumn; ++column) {
        system_.setColumnWidth(column, columnWidth);
        sum += columnWidth;
    }
    if (system.width != sum + kBorder) {
        // The 4 is the border plus one spare pixel. For width 800 each column gets round(79.7) =
        // 80, ten make 800, and column 9 becomes 80 + 800 - 800 - 4 = 76.
        system_.setColumnWidth(kAlarmColumn, columnWidth + system.width - sum - 4);
    }
    // 0.1111 is one ninth, for the nine rows. Height 453 gives rows of 50, and 450 plus the border
    // matches, so row 0 needs no correction.
    const int rowHeight = roundPixels(0.1111 * (system.height - kBorder));
    sum = rowHeight * kSystemTableRows;
    for (int row = 0; row < kSystemTableRows; ++row) {
        system_.setRowHeight(row, rowHeight);
    }
    if (system.height != sum + kBorder) {
        system_.setRowHeight(0, rowHeight + system.height - sum - 4);
    }
    system_.geometryChanged.notify();
}

void LiveMeasurements::LayoutTables(TableExtent system, TableExtent channel) {
    const int scrollBar = channel.scrollBarWidth + 1;
    spreadColumns(channel_, system.width - kBorder - scrollBar,
                  channel.width - kBorder - scrollBar);
    for (int column = 0; column < kTableColumns; ++column) {
        channelShare_[static_cast<std::size_t>(column)] = channel_.columnWidth(column);
    }
    fitChannelColumns();
    spreadColumns(system_, system.width - kBorder, system.width - kBorder);

    const int height = system.height - kBorder;
    system_.setRowHeight(0, roundPixels(0.04 * height));
    int sum = system_.rowHeight(0);
    for (int row = 1; row < kSystemTableRows; ++row) {
        system_.setRowHeight(row, roundPixels(0.12 * height));
        sum += system_.rowHeight(row);
    }
    if (sum != height) {
        system_.setRowHeight(0, system_.rowHeight(0) + height - sum - 1);
    }
    FitTableFont();
    system_.geometryChanged.notify();
    channel_.geometryChanged.notify();
}

void LiveMeasurements::SetClearTimeout(int seconds) {
    // The new time-out is in force before it is stored, so it stays in use for this run even when
    // the write throws.
    clearTimeout_ = seconds;
    countdowns_.fill(seconds);
    parts_.settings.WriteAppSetting(setting::kMainTableClearTimeOut, std::to_string(seconds));
}

void LiveMeasurements::SetCellPadding(int pixels) {
    cellPadding_ = pixels;
    resetChannelNeeds();
    measureChannelRows(1, channel_.rowCount());
    fitChannelColumns();
    FitTableFont();
}

int LiveMeasurements::padding() const {
    return std::max(kFontPadding, cellPadding_);
}

void LiveMeasurements::resetChannelNeeds() {
    const FontSpec header{kTableFontFamily, channel_.headerFontSize(), false, false};
    for (int column = 0; column < kTableColumns; ++column) {
        const auto k = static_cast<std::size_t>(column);
        channelShapes_[k].clear();
        channelNeed_[k] = parts_.textMeasurer.textWidth(channel_.text(column, 0), header);
    }
}

bool LiveMeasurements::measureChannelRows(int first, int last) {
    const FontSpec font{kTableFontFamily, channel_.fontSize(), false, false};
    bool grew = false;
    std::string shape;
    for (int row = first; row < last; ++row) {
        for (int column = 0; column < kTableColumns; ++column) {
            const auto k = static_cast<std::size_t>(column);
            takeShape(channel_.text(column, row), shape);
            if (channelShapes_[k].contains(shape)) {
                continue;
            }
            channelShapes_[k].insert(shape);
            const int width =
                parts_.textMeasurer.textWidth(channel_.displayText(column, row), font);
            if (width > channelNeed_[k]) {
                channelNeed_[k] = width;
                grew = true;
            }
        }
    }
    return grew;
}

void LiveMeasurements::fitChannelColumns() {
    std::array<int, kTableColumns> widths{};
    int target = 0;
    int sum = 0;
    int slack = 0;
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const int need = channelNeed_[k] + padding();
        widths[k] = std::max(channelShare_[k], need);
        target += channelShare_[k];
        sum += widths[k];
        slack += widths[k] - need;
    }
    // What the wide columns took comes back from the others' room, as far as it goes; beyond
    // that the table scrolls rather than cut a text.
    int excess = std::min(sum - target, slack);
    if (excess > 0) {
        const int cut = excess;
        for (std::size_t k = 0; k < widths.size() && excess > 0; ++k) {
            const int room = widths[k] - (channelNeed_[k] + padding());
            const int share = std::min({room, excess, (room * cut + slack - 1) / slack});
            widths[k] -= share;
            excess -= share;
        }
    }
    bool changed = false;
    for (int column = 0; column < kTableColumns; ++column) {
        const int width = widths[static_cast<std::size_t>(column)];
        if (channel_.columnWidth(column) != width) {
            channel_.setColumnWidth(column, width);
            changed = true;
        }
    }
    if (changed) {
        channel_.geometryChanged.notify();
    }
}

void LiveMeasurements::SetAnswerWaitLimit(int seconds) {
    waitLimit_ = seconds;
    ticks_ = 0;
}

// Asks for the channel at counter_, counted from 0. Without a send function this does nothing.
void LiveMeasurements::sendRequest() {
    if (parts_.send) {
        parts_.send(kCommand, static_cast<std::uint8_t>(counter_));
    }
}

void LiveMeasurements::MMBOActiveClick() {
    if (parts_.menu.item("MMBOActive").checked) {
        return;
    }
    parts_.menu.setChecked("MMBOActive", true);
    parts_.menu.setChecked("MMQerryReg", false);
    queryTimer_->stop();
}

void LiveMeasurements::MMQerryRegClick() {
    if (queryMode()) {
        return;
    }
    parts_.menu.setChecked("MMBOActive", false);
    parts_.menu.setChecked("MMQerryReg", true);
    // The current channel gets its full wait. counter_ is kept, so the round goes on where it last
    // stood.
    ticks_ = 0;
    // A unit address that is not a number ends here, leaving the timer stopped.
    sendRequest();
    queryTimer_->start();
}

void LiveMeasurements::TimerSendCMD52Timer() {
    // Stopped first, which makes the timer fire once per start; an exception from the request
    // cannot leave it ticking.
    sendTimer_->stop();
    sendRequest();
}

void LiveMeasurements::QerryTimerTimer() {
    if (!queryMode()) {
        return;
    }
    // With a limit of 3, three ticks only count up and the fourth declares the channel silent.
    if (ticks_ < waitLimit_) {
        ++ticks_;
        return;
    }
    const int row = counter_ + 1;
    GridCell& alarmCell = system_.cell(kAlarmColumn, row);
    // A channel that stays silent round after round is marked once; the later rounds leave its row
    // alone and raise no change.
    if (alarmCell.text != kNoAnswerText) {
        alarmCell.text = std::string(kNoAnswerText);
        alarmCell.italic = false;
        alarmCell.colour = CellColour::Red;
        for (int column = 1; column < kAlarmColumn; ++column) {
            system_.setText(column, row, kDash);
        }
        system_.changed.notify();
    }
    ticks_ = 0;
    advanceCounter();
    // Unlike after an answer, the next channel is asked at once, without going through sendTimer_.
    sendRequest();
}

// Each tick takes one off every channel's countdown, and only an answer refills it early. With a
// time-out of 3 the row is cleared on the third tick after the last answer; with 0 it is cleared
// on every tick.
void LiveMeasurements::MainTableClearTimerTimer() {
    bool cleared = false;
    for (std::size_t channel = 0; channel < countdowns_.size(); ++channel) {
        if (--countdowns_[channel] > 0) {
            continue;
        }
        // Refilled here as well, so a channel that stays silent is cleared again once per
        // time-out, not on each tick.
        countdowns_[channel] = clearTimeout_;
        const int row = static_cast<int>(channel) + 1;
        // The row still names its channel; only the stale values go, and with them the
        // colours and the picture of the state they showed.
        system_.clearRowTexts(row);
        system_.setText(0, row, channelName(static_cast<int>(channel)));
        GridCell& address = system_.cell(kAddressColumn, row);
        address.text = std::string(kNoDataText);
        address.colour = CellColour::WindowText;
        address.italic = false;
        address.sandClock = false;
        system_.cell(kAlarmColumn, row).colour = CellColour::WindowText;
        // Back to ms = -1, the mark of a row that shows nothing: RowStale then gives false and
        // ArrivalText an empty text.
        arrivals_[channel] = Arrival{};
        cleared = true;
    }
    if (cleared) {
        system_.changed.notify();
    }
}

void LiveMeasurements::noteArrival(int channel) {
    Arrival& arrival = arrivals_[static_cast<std::size_t>(channel)];
    const LocalDateTime now = parts_.clock.now();
    const std::int64_t ms = MsSinceEpoch(now);
    // A first value has nothing to measure from, and a clock that stood still or was set back
    // gives no usable gap; the known period is kept in both cases.
    if (arrival.ms >= 0 && ms > arrival.ms) {
        arrival.period = ms - arrival.ms;
    }
    arrival.at = now;
    arrival.ms = ms;
}

bool LiveMeasurements::RowStale(int channel) const {
    // at() throws for a channel outside the table, where plain indexing would read past the array.
    const Arrival& arrival = arrivals_.at(static_cast<std::size_t>(channel));
    if (arrival.ms < 0) {
        return false;
    }
    if (!lineLive_) {
        return true;
    }
    // A unit slower than the usual period is measured; one faster keeps the usual margin,
    // so a burst does not grey the row between two ordinary values.
    const std::int64_t usual = queryMode() ? kQueryPeriodMs : kActivePeriodMs;
    const std::int64_t period = std::max(usual, arrival.period);
    // In active mode a measured period of 3000 ms makes the row old after more than 6000 ms; one
    // of 200 ms is raised to the usual 1000, so the limit is 2000 ms.
    return MsSinceEpoch(parts_.clock.now()) - arrival.ms > 2 * period;
}

std::string LiveMeasurements::ArrivalText(int channel) const {
    const Arrival& arrival = arrivals_.at(static_cast<std::size_t>(channel));
    if (arrival.ms < 0) {
        return {};
    }
    return "получено " + TimeText(arrival.at.hour, arrival.at.minute, arrival.at.second);
}

// Takes a table row, not a channel index. Called before the new state is shown because
// ShowChannelStatus can leave the alarm column untouched, and the mark would then outlive the
// answer.
void LiveMeasurements::clearNoAnswerMark(int row) {
    GridCell& alarmCell = system_.cell(kAlarmColumn, row);
    if (alarmCell.text != kNoAnswerText) {
        return;
    }
    alarmCell.text = std::string(kDash);
    alarmCell.colour = CellColour::WindowText;
    system_.changed.notify();
}

// currentDay_ starts at 0, so the first tick always takes the day over and loads the history
// again. Measurements that came before that tick went to the archive but not straight into the
// channel table.
void LiveMeasurements::TimerNewDayCheckTimer() {
    const int today = parts_.clock.now().day;
    if (today == currentDay_) {
        return;
    }
    currentDay_ = today;
    resetChannelTable();
    LoadChannelHistory(selected_);
}

void LiveMeasurements::cbChannelSwitchChange(int channel) {
    if (channel < 0 || channel >= kChannelCount) {
        return;
    }
    selected_ = channel;
    // The next value of the new channel tells about its unit's clock again.
    if (!channelNote_.empty()) {
        channelNote_.clear();
        channelNoteChanged.notify();
    }
    resetChannelTable();
    LoadChannelHistory(channel);
}

// Leaves the header and one blank row, the shape in which FillMeasurementRow finds its first free
// row.
void LiveMeasurements::resetChannelTable() {
    channel_.clearRowTexts(1);
    channel_.setRowCount(2);
}

// Archives the texts standing in the system table, so the row must be filled before the call. The
// year counts from 2000: 24 goes into the folder 2024.
void LiveMeasurements::WriteArchiveRow(int channel, int day, int month, int year) {
    // Month 0 has no folder name and day 0 no day; such stamps stay out of the archive.
    if (day == 0 || MonthName(month).empty()) {
        return;
    }
    const int row = channel + 1;
    std::vector<std::string> cells;
    cells.reserve(kTableColumns);
    bool filled = false;
    for (int column = 0; column < kTableColumns; ++column) {
        if (system_.text(column, row).empty()) {
            // The dash is written into the table as well, so the screen and the archive show the
            // same.
            system_.setText(column, row, kDash);
            filled = true;
        }
        cells.push_back(system_.text(column, row));
    }
    if (filled) {
        system_.changed.notify();
    }
    const auto folder = ArchiveFolder(parts_.dataFolder, 2000 + year, month, day);
    reportArchive(folder, archive_.append(channel, folder, ArchiveFile(folder, channel),
                                          MeasurementHeaders(), cells));
}

// Every record of a folder that cannot be written fails the same way: the box comes once per
// folder, again only after a write there worked, and the status bar tells meanwhile.
void LiveMeasurements::reportArchive(const std::filesystem::path& folder,
                                     ArchiveWriteResult result) {
    if (result == ArchiveWriteResult::Written) {
        // A working write clears only its own folder. The signal waits until no failed folder is
        // left, the moment archiveWriting() turns true.
        if (archiveToldFolders_.erase(folder) > 0 && archiveToldFolders_.empty()) {
            archiveStateChanged.notify();
        }
        return;
    }
    // insert tells whether the folder is new to the set: ten failures in a row in one folder give
    // ten signals but a single box.
    const bool firstTime = archiveToldFolders_.insert(folder).second;
    // Told on every failure, so a status bar emptied meanwhile shows the note again.
    archiveStateChanged.notify();
    if (firstTime) {
        parts_.prompts.inform(kMessageCaption, ArchiveWriteMessage(result), PromptIcon::Error);
    }
}

void LiveMeasurements::LoadChannelHistory(int channel) {
    const LocalDateTime today = parts_.clock.now();
    const auto folder = ArchiveFolder(parts_.dataFolder, today.year, today.month, today.day);
    LoadArchiveFile(ArchiveFile(folder, channel), channel_);
    channel_.changed.notify();
    resetChannelNeeds();
    measureChannelRows(1, channel_.rowCount());
    fitChannelColumns();
}

} // namespace tl7r
