/*
 * Shows a channel's measurements, live or from an archived day, as zoomable curves over time and
 * as a table. The rows stay in the form's model, which reports a changed state, a replaced series
 * or appended rows; the window then syncs its controls, rebuilds the curves or adds to them. Mouse
 * actions change the chart's axes, and a change of the time range comes back as a signal that
 * chooses anew which rows the curves hold. The members that record how far rows have been drawn
 * and scanned for extremes let new rows be added without going through the series again. A view
 * the user has moved stays where it is until the whole graph is asked for.
 */
#include "app/views/trend_window.h"

#include "app/views/view_style.h"

#include "app/views/follow.h"
#include "core/measure/live_measurements.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tl7r::app {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 680;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
constexpr double kMsPerSecond = 1000.0;
// One wheel notch shows this much less (or more) time.
constexpr double kWheelZoom = 0.8;
// A drag shorter than this is a click.
constexpr int kBandMinimum = 4;
// Fewest columns a long series is reduced to, for a plot not laid out yet.
constexpr int kMinColumns = 200;
// A curve is reduced once it has more points than a reduced one may hold, two a column: the
// chart lays out and draws every point of a curve on each change, so no curve costs more
// than the plot's width allows, however long the series.
constexpr std::size_t kPointsPerColumn = 2;
// A live plot that follows the newest measurement leaves this share of the time in view
// free on the right, so the view moves seldom and a new measurement only adds a point.
constexpr double kLiveHeadroom = 0.1;
// Room above and below the curves, as a share of their span.
constexpr double kValueMargin = 0.05;

// Indexed by curve number, like the colours below, the series, the check boxes and the values of a
// row. The order must agree with TrendCurve, since indices are cast to it.
constexpr std::array<const char*, kTrendCurveCount> kCurveObjectNames{
    "cbCurveHumidity", "cbCurveDensity", "cbCurveT1", "cbCurveT2"};
// The first three also colour the lines of the humidity, density and temperature axes; the fourth
// curve shares the temperature axis.
const std::array<QColor, kTrendCurveCount> kCurveColours{
    QColor(0x1F, 0x77, 0xB4), QColor(0x8C, 0x56, 0x4B), QColor(0xD6, 0x27, 0x28),
    QColor(0x2C, 0xA0, 0x2C)};

// The title is the header of the curve's archive column, so the legend, the check box and the
// table use the same words.
QString curveTitle(std::size_t curve) {
    return text(MeasurementHeaders().at(
        static_cast<std::size_t>(TrendCurveColumn(static_cast<TrendCurve>(curve)))));
}

// The axis is made without an owner; the caller must add it to the chart, which then owns it.
QValueAxis* valueAxis(const char* title, const QColor& colour) {
    auto* axis = new QValueAxis;
    axis->setTitleText(QString::fromUtf8(title));
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setLinePenColor(colour);
    return axis;
}

} // namespace

// Turns seconds counted from midnight of 1 January 2000 on a wall clock into the milliseconds
// since the epoch that the time axis uses. The start of the last day asked for is kept, so a run
// of rows from one day costs one calendar conversion. That cache is why the method is not const.
double WallClockScale::msOf(std::int64_t wallSeconds) {
    std::int64_t day = wallSeconds / kSecondsPerDay;
    // Division truncates toward zero, so times before 2000 need the day moved back. For -1 the
    // quotient is 0 and the remainder -1; day becomes -1 and the seconds within it -1 + 86400 =
    // 86399, which is 23:59:59 of 31 December 1999.
    if (wallSeconds % kSecondsPerDay < 0) {
        --day;
    }
    if (day != day_) {
        day_ = day;
        // Midnight of that day on this machine's clock, whatever its zone.
        const QDate date = QDate(2000, 1, 1).addDays(day);
        dayStartMs_ = static_cast<double>(QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch());
    }
    return dayStartMs_ + static_cast<double>(wallSeconds - day * kSecondsPerDay) * kMsPerSecond;
}

// Goes back from an axis position to wall seconds, keeping the milliseconds as a fraction: 1500 ms
// after a midnight gives that midnight plus 1.5. The result is comparable with the time of a row.
double WallClockScale::wallOf(double ms) const {
    // The chart view reports NaN when the pointer is off the plot, and rounding NaN to an integer
    // has no defined value, so it is passed on as it is.
    if (!std::isfinite(ms)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms)));
    const QDate date = moment.date();
    const QTime time = moment.time();
    return static_cast<double>(WallSeconds({date.year(), date.month(), date.day()}, time.hour(),
                                           time.minute(), time.second())) +
           time.msec() / kMsPerSecond;
}

// rows_ is the number of rows the views have been told of, kept apart from the model's own count.
// The model's series grows or is replaced before this table announces it, and a Qt view must not
// see a new count outside an announced change.
ArchiveRowsTable::ArchiveRowsTable(const TTrendForm& model, QObject* parent)
    : QAbstractTableModel(parent), model_(model), rows_(static_cast<int>(model.rows().size())) {}

int ArchiveRowsTable::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : rows_;
}

int ArchiveRowsTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kArchiveColumnCount);
}

QVariant ArchiveRowsTable::data(const QModelIndex& index, int role) const {
    // Both counts are checked because they can differ for a while: rows beyond rows_ are not
    // announced yet, and a series that has become shorter leaves rows_ too large until reset()
    // runs.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_ ||
        static_cast<std::size_t>(index.row()) >= model_.rows().size()) {
        return {};
    }
    return text(model_.rows()[static_cast<std::size_t>(index.row())].cells.at(
        static_cast<std::size_t>(index.column())));
}

QVariant ArchiveRowsTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    // Rows are numbered from 1 for the reader.
    if (orientation == Qt::Vertical) {
        return section + 1;
    }
    return text(MeasurementHeaders().at(static_cast<std::size_t>(section)));
}

void ArchiveRowsTable::reset() {
    beginResetModel();
    rows_ = static_cast<int>(model_.rows().size());
    endResetModel();
}

// Announces the rows added since the last call. With 100 rows known and 103 in the model, rows 100
// to 102 are inserted, and the view keeps its scroll position and selection.
void ArchiveRowsTable::appended() {
    const auto count = static_cast<int>(model_.rows().size());
    // An insertion must cover at least one row, so a series that has not grown is announced as a
    // reset instead.
    if (count <= rows_) {
        reset();
        return;
    }
    beginInsertRows(QModelIndex(), rows_, count - 1);
    rows_ = count;
    endInsertRows();
}

TrendChartView::TrendChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setObjectName(QStringLiteral("TrendChart"));
    // Without tracking, move events come only while a button is held, and the values under the
    // pointer would not follow it.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
    // The chart view's built-in band is off because the handlers below draw their own, on other
    // buttons.
    setRubberBand(QChartView::NoRubberBand);
    band_ = new QRubberBand(QRubberBand::Rectangle, this);
}

// Zooms the time about the pointer, so the moment under it stays put. With a plot from x = 100,
// 800 wide, and the pointer at 300, one notch gives factor 0.8, left = 300 - 200 * 0.8 = 140 and
// width 640; the pointer is a quarter of the way across both before and after. A notch back gives
// factor 1.25 and a rectangle wider than the plot, which shows more time.
void TrendChartView::wheelEvent(QWheelEvent* event) {
    // Qt counts the wheel's angle in eighths of a degree, 120 to an ordinary notch; fine wheels
    // and touchpads give fractions of one.
    const double notches = event->angleDelta().y() / 120.0;
    const QRectF area = chart()->plotArea();
    const double x = event->position().x();
    // A purely sideways wheel movement gives zero notches. An ignored event goes on to the parent
    // widget.
    if (notches == 0 || !area.contains(event->position())) {
        event->ignore();
        return;
    }
    const double factor = std::pow(kWheelZoom, notches);
    const double left = x - (x - area.left()) * factor;
    // The rectangle has the plot's full height, so only the time range changes.
    chart()->zoomIn(QRectF(left, area.top(), area.width() * factor, area.height()));
    if (onViewMoved) {
        onViewMoved();
    }
    hover(event->position());
    event->accept();
}

void TrendChartView::mousePressEvent(QMouseEvent* event) {
    const bool bandButton =
        event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ShiftModifier));
    if (bandButton) {
        bandFrom_ = event->position().toPoint();
        // The band starts empty, so the rectangle of the previous drag does not flash up when it
        // is shown.
        band_->setGeometry(QRect(bandFrom_, QSize()));
        band_->show();
    } else if (event->button() == Qt::LeftButton) {
        panning_ = true;
        panFrom_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void TrendChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // The band's visibility doubles as the record of a drag that marks an area; it takes
    // precedence over panning.
    if (band_->isVisible()) {
        band_->setGeometry(QRect(bandFrom_, at).normalized());
    } else if (panning_) {
        // Scrolling is relative, so each step is measured from the last position and not from
        // where the button went down. Dragging 10 pixels right scrolls by -10 and brings earlier
        // time into view; the vertical sign is the other way round because widget y grows downward
        // while values grow upward.
        const QPoint step = at - panFrom_;
        panFrom_ = at;
        chart()->scroll(-step.x(), step.y());
        if (onViewMoved) {
            onViewMoved();
        }
    }
    hover(event->position());
    event->accept();
}

void TrendChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (band_->isVisible()) {
        // A hidden widget keeps its geometry, so the marked area can still be read on the next
        // line.
        band_->hide();
        const QRectF marked = QRectF(band_->geometry()).intersected(chart()->plotArea());
        // The part inside the plot must reach the minimum both ways, so a plain right click or a
        // thin streak does not zoom.
        if (marked.width() >= kBandMinimum && marked.height() >= kBandMinimum) {
            chart()->zoomIn(marked);
            if (onViewMoved) {
                onViewMoved();
            }
        }
    }
    if (panning_) {
        panning_ = false;
        unsetCursor();
    }
    event->accept();
}

void TrendChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onFitRequested) {
        onFitRequested();
    }
    event->accept();
}

// NaN tells the receiver that no moment is pointed at.
void TrendChartView::leaveEvent(QEvent* event) {
    if (onHover) {
        onHover(std::numeric_limits<double>::quiet_NaN());
    }
    QChartView::leaveEvent(event);
}

// Converts a pointer position into a moment by its share of the plot's width. At x = 300 on a plot
// from 100 that is 800 wide, the share is 0.25, which over an hour in view is 15 minutes after its
// start.
void TrendChartView::hover(const QPointF& position) {
    if (!onHover) {
        return;
    }
    const QRectF area = chart()->plotArea();
    const auto* axis = qobject_cast<QDateTimeAxis*>(
        chart()->axes(Qt::Horizontal).isEmpty() ? nullptr : chart()->axes(Qt::Horizontal).first());
    // The width is checked before it is divided by.
    if (axis == nullptr || !area.contains(position) || area.width() <= 0) {
        onHover(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const auto from = static_cast<double>(axis->min().toMSecsSinceEpoch());
    const auto to = static_cast<double>(axis->max().toMSecsSinceEpoch());
    onHover(from + (position.x() - area.left()) / area.width() * (to - from));
}

TrendWindow::TrendWindow(TTrendForm& model, const HandlerGuard& guard, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), guard_(guard) {
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    resize(kWidth, kHeight);

    // Most widgets here are made without a parent; the layouts they are put into hand them to the
    // window or the tab page.
    channel_ = new QComboBox;
    channel_->setObjectName(QStringLiteral("cbChannel"));
    for (int k = 1; k <= kChannelCount; ++k) {
        channel_->addItem(QStringLiteral("Канал %1").arg(k));
    }
    // The two radio buttons exclude one another because the layout places them under the same
    // parent.
    live_ = new QRadioButton(QStringLiteral("Текущие измерения"));
    live_->setObjectName(QStringLiteral("rbLive"));
    day_ = new QRadioButton(QStringLiteral("Архив за день:"));
    day_->setObjectName(QStringLiteral("rbDay"));
    days_ = new QComboBox;
    days_->setObjectName(QStringLiteral("cbDay"));
    days_->setMinimumContentsLength(10);

    auto* source = new QHBoxLayout;
    source->addWidget(new QLabel(QStringLiteral("Канал:")));
    source->addWidget(channel_);
    source->addSpacing(12);
    source->addWidget(live_);
    source->addWidget(day_);
    source->addWidget(days_);
    source->addStretch();

    auto* curves = new QHBoxLayout;
    for (std::size_t k = 0; k < kTrendCurveCount; ++k) {
        auto* box = new QCheckBox(curveTitle(k));
        box->setObjectName(QString::fromUtf8(kCurveObjectNames[k]));
        curves->addWidget(box);
        curveBoxes_[k] = box;
        // k is captured by value, since the loop variable is gone by the time the box is toggled.
        connect(box, &QCheckBox::toggled, this, [this, k](bool checked) {
            guard_.run(
                [this, k, checked] { model_.CurveClick(static_cast<TrendCurve>(k), checked); });
        });
    }
    curves->addStretch();
    auto* fitButton = new QPushButton(QStringLiteral("Весь график"));
    fitButton->setObjectName(QStringLiteral("btnFit"));
    auto* pictureButton = new QPushButton(QStringLiteral("Сохранить рисунок…"));
    pictureButton->setObjectName(QStringLiteral("btnSavePicture"));
    auto* csvButton = new QPushButton(QStringLiteral("Экспорт в CSV…"));
    csvButton->setObjectName(QStringLiteral("btnExportCsv"));
    curves->addWidget(fitButton);
    curves->addWidget(pictureButton);
    curves->addWidget(csvButton);

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setTitleText(QStringLiteral("Время"));
    timeAxis_->setTickCount(7);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    humidityAxis_ = valueAxis("Влажность, %", kCurveColours[0]);
    densityAxis_ = valueAxis("Плотность, кг/м3", kCurveColours[1]);
    temperatureAxis_ = valueAxis("Температура, град С", kCurveColours[2]);
    chart_->addAxis(humidityAxis_, Qt::AlignLeft);
    chart_->addAxis(temperatureAxis_, Qt::AlignLeft);
    chart_->addAxis(densityAxis_, Qt::AlignRight);
    const std::array<QValueAxis*, kTrendCurveCount> axisOf{humidityAxis_, densityAxis_,
                                                           temperatureAxis_, temperatureAxis_};
    // Each series must be in the chart before its axes are attached, and the axes were added above
    // for the same reason; Qt refuses to attach an axis or a series the chart does not hold.
    for (std::size_t k = 0; k < kTrendCurveCount; ++k) {
        auto* series = new QLineSeries;
        series->setName(curveTitle(k));
        series->setPen(QPen(kCurveColours[k], 1.5));
        chart_->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(axisOf[k]);
        series_[k] = series;
    }
    // Zooming, panning and fitting all end in a new time range, so this one connection keeps the
    // labels and the points in step with the view.
    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, [this] {
        updateTimeFormat();
        refreshPoints();
    });
    // The plot area also changes with its height or with the width of the axis labels; points are
    // chosen again only when the number of pixel columns differs.
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        if (plotColumns() != columnCount_) {
            refreshPoints();
        }
    });
    chartView_ = new TrendChartView(chart_);
    chartView_->onHover = [this](double ms) { showValuesAt(ms); };
    chartView_->onFitRequested = [this] { fit(); };
    // Once the user has moved the view, new rows no longer shift it; fit() sets the flag again.
    chartView_->onViewMoved = [this] { following_ = false; };

    table_ = new ArchiveRowsTable(model_, this);
    tableView_ = new QTableView;
    tableView_->setObjectName(QStringLiteral("ArchiveTable"));
    tableView_->setModel(table_);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed row heights spare the view from measuring the contents of a long archive.
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setDefaultSectionSize(tableView_->fontMetrics().height() + 6);
    tableView_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tableView_->horizontalHeader()->setDefaultSectionSize(110);

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("TrendTabs"));
    tabs->addTab(chartView_, QStringLiteral("График"));
    // The form of the CSV sits with the table it is made of; the row of buttons above has
    // no room for it.
    auto* russianCsv =
        new QCheckBox(QStringLiteral("для таблиц с русскими настройками (;, запятая)"));
    russianCsv->setObjectName(QStringLiteral("cbCsvRussian"));
    russianCsv->setToolTip(QStringLiteral("Форма файла для кнопки «Экспорт в CSV…»"));
    connect(russianCsv, &QCheckBox::toggled, this, [this](bool russian) {
        model_.CsvFormChange(russian ? CsvForm::Russian : CsvForm::Plain);
    });
    auto* tablePage = new QWidget;
    auto* tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    auto* csvRow = new QHBoxLayout;
    csvRow->addWidget(new QLabel(QStringLiteral("Экспорт в CSV:")));
    csvRow->addWidget(russianCsv);
    csvRow->addStretch();
    tableLayout->addLayout(csvRow);
    tableLayout->addWidget(tableView_, 1);
    tabs->addTab(tablePage, QStringLiteral("Таблица"));

    values_ = new QLabel;
    values_->setObjectName(QStringLiteral("lblValues"));
    values_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("lblStatus"));
    auto* hint = new QLabel(QStringLiteral(
        "Колесо мыши — масштаб времени, левая кнопка — сдвиг, правая кнопка (или Shift + "
        "левая) — выделить область, двойной щелчок — весь график"));
    hint->setWordWrap(true);
    hint->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(source);
    layout->addLayout(curves);
    layout->addWidget(tabs, 1);
    layout->addWidget(values_);
    layout->addWidget(hint);
    layout->addWidget(status_);

    // activated and clicked report only the user's actions, so setting these controls from the
    // model does not send the choice back to it.
    connect(channel_, &QComboBox::activated, this,
            [this](int index) { guard_.run([this, index] { model_.cbChannelChange(index); }); });
    connect(live_, &QRadioButton::clicked, this,
            [this] { guard_.run([this] { model_.SourceChange(TrendSource::Live); }); });
    connect(day_, &QRadioButton::clicked, this,
            [this] { guard_.run([this] { model_.SourceChange(TrendSource::Day); }); });
    connect(days_, &QComboBox::activated, this,
            [this](int index) { guard_.run([this, index] { model_.cbDayChange(index); }); });
    connect(fitButton, &QPushButton::clicked, this, [this] { fit(); });
    connect(pictureButton, &QPushButton::clicked, this,
            [this] { guard_.run([this] { model_.btnSavePictureClick(); }); });
    connect(csvButton, &QPushButton::clicked, this,
            [this] { guard_.run([this] { model_.btnExportCsvClick(); }); });

    // The model is only referenced here and may outlive the window, so the callback holds a
    // guarded pointer. It returns false when the view is gone or the picture could not be written.
    model_.RenderPicture = [view = QPointer<TrendChartView>(chartView_)](const std::string& path) {
        return view != nullptr && view->grab().save(QString::fromStdString(path), "PNG");
    };
    follow(model_.changed, this, [this] { syncControls(); });
    follow(model_.seriesReset, this, [this] { rebuildSeries(); });
    follow(model_.rowsAppended, this, [this](std::size_t first) {
        if (isVisible()) {
            appendRows(first);
        } else if (!hiddenFrom_) {
            // A hidden window notes only the first row it missed. If rows 100, 101 and 102 arrive
            // one by one, the value stays 100, and showing the window adds the three in one pass.
            hiddenFrom_ = first;
        }
    });
    // The controls come first: they set which curves are visible, and the fitting in
    // rebuildSeries() looks only at visible ones.
    syncControls();
    rebuildSeries();
}

// Copies the model's state into the controls. Signals of the lists and the curve boxes are blocked
// meanwhile, or setting a box would call the model again from within its own notification.
void TrendWindow::syncControls() {
    const QSignalBlocker blockChannel(channel_);
    const QSignalBlocker blockDays(days_);
    channel_->setCurrentIndex(model_.channel());
    // Qt ignores unchecking the checked button of an exclusive pair; checking the other one is
    // what releases it, so both are set.
    live_->setChecked(model_.source() == TrendSource::Live);
    day_->setChecked(model_.source() == TrendSource::Day);
    // The list is refilled only when its length or last entry differs from the model's. back() is
    // reached only with equal counts above zero, so it is not called on an empty list.
    if (days_->count() != static_cast<int>(model_.days().size()) ||
        (days_->count() > 0 &&
         days_->itemText(days_->count() - 1) != text(DisplayDate(model_.days().back())))) {
        days_->clear();
        for (const CalendarDate& date : model_.days()) {
            days_->addItem(text(DisplayDate(date)));
        }
    }
    days_->setCurrentIndex(model_.dayIndex());
    day_->setEnabled(!model_.days().empty());
    days_->setEnabled(!model_.days().empty());
    for (std::size_t k = 0; k < kTrendCurveCount; ++k) {
        const QSignalBlocker block(curveBoxes_[k]);
        curveBoxes_[k]->setChecked(model_.curveVisible(static_cast<TrendCurve>(k)));
    }
    status_->setText(text(model_.statusText()));
    showCurves();
}

// Brings the curves and their axes to the model's choice. The points are chosen anew after a
// change because a hidden curve holds none, and the values are fitted anew because an axis spans
// only its visible curves.
void TrendWindow::showCurves() {
    bool changedAny = false;
    for (std::size_t k = 0; k < kTrendCurveCount; ++k) {
        const bool shown = model_.curveVisible(static_cast<TrendCurve>(k));
        if (series_[k]->isVisible() != shown) {
            series_[k]->setVisible(shown);
            changedAny = true;
        }
    }
    humidityAxis_->setVisible(series_[0]->isVisible());
    densityAxis_->setVisible(series_[1]->isVisible());
    // Both temperature curves share this axis, so it stays while either is shown.
    temperatureAxis_->setVisible(series_[2]->isVisible() || series_[3]->isVisible());
    if (changedAny) {
        fitValues();
        refreshPoints();
    }
}

void TrendWindow::showEvent(QShowEvent* event) {
    FormShellDialog::showEvent(event);
    if (hiddenFrom_) {
        const std::size_t first = *hiddenFrom_;
        // Cleared before the rows are added, so they are not added again at the next show.
        hiddenFrom_.reset();
        appendRows(first);
    }
}

// Starts over with a replaced series. The noted hidden rows are dropped because the refill covers
// them, and the extents must be cleared before fit() reads them.
void TrendWindow::rebuildSeries() {
    hiddenFrom_.reset();
    extentsUntil_ = 0;
    table_->reset();
    fit();
    // If the new range equals the old one, the axis sends no signal and the curves would keep the
    // previous series' points.
    refreshPoints();
}

// Adds the rows from index first onward. The cheapest sufficient way is taken: nothing for rows
// out of sight, an append to plain curves, a replacement of reduced curves whose outline moved,
// and a full refresh otherwise.
void TrendWindow::appendRows(std::size_t first) {
    table_->appended();
    // A copy, compared below, so that the value axes are fitted only when a row set a new extreme.
    const auto extentsBefore = extents_;
    updateExtents();
    const auto& rows = model_.rows();
    if (rows.empty()) {
        return;
    }
    if (following_) {
        // A plot that follows shows every row: an empty one waits on this machine's clock,
        // and a unit's clock may be behind it by hours or years.
        if (scale_.msOf(rows.back().time) >
                static_cast<double>(timeAxis_->max().toMSecsSinceEpoch()) ||
            scale_.msOf(rows.front().time) <
                static_cast<double>(timeAxis_->min().toMSecsSinceEpoch())) {
            fit();
            refreshPoints();
            return;
        }
        if (extents_ != extentsBefore) {
            fitValues();
        }
    }
    if (pointsUntil_ < first) {
        return; // beyond the row past the right edge: out of sight
    }
    // pointsUntil_ is one past the last row the curves hold. It can already be beyond first, for
    // instance when fitValues() changed the plot area and so caused a refresh; appending would
    // then draw rows twice. The second condition catches a plain curve outgrowing its limit: at
    // 1000 columns, 2000 rows stay plain and the 2001st brings on the reduction.
    if (pointsUntil_ > first ||
        (!reduced_ &&
         rows.size() - pointsFrom_ > kPointsPerColumn * static_cast<std::size_t>(columnCount_))) {
        refreshPoints();
        return;
    }
    for (std::size_t k = 0; k < kTrendCurveCount; ++k) {
        if (!series_[k]->isVisible()) {
            continue;
        }
        QList<QPointF> added;
        bool moved = false;
        for (std::size_t row = first; row < rows.size(); ++row) {
            const double value = rows[row].values[k];
            if (!std::isfinite(value)) {
                continue;
            }
            const double x = scale_.msOf(rows[row].time);
            if (reduced_) {
                // add() has to stand before the ||: with moved first, the short circuit would skip
                // the remaining rows after the first one that moved the outline.
                moved = columns_[k].add({x, value}) || moved;
            } else {
                added.append(QPointF(x, value));
            }
        }
        if (!reduced_) {
            series_[k]->append(added);
            continue;
        }
        // The chart lays out and draws every point of a curve it is given anew; a row within
        // its column's lowest and highest leaves the curve as it is drawn.
        if (!moved) {
            continue;
        }
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(columns_[k].pointCount()));
        columns_[k].forEachPoint(
            [&](const TrendPoint& point) { points.append(QPointF(point.x, point.y)); });
        series_[k]->replace(points);
    }
    // Set after the loop, so that the next batch is recognised as following directly on this one.
    pointsUntil_ = rows.size();
}

int TrendWindow::plotColumns() const {
    return std::max(kMinColumns, static_cast<int>(std::lround(chart_->plotArea().width())));
}

// A day has 86,400 measurements and the plot some thousand pixels: each curve gets, per
// pixel column, the lowest and the highest point in their order, so it looks the same as
// the whole series and draws and pans without delay.
void TrendWindow::refreshPoints() {
    // Replacing points can make the chart lay itself out and report a new plot area, which calls
    // this method again; the flag stops that recursion.
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    const auto& rows = model_.rows();
    const auto from = static_cast<double>(timeAxis_->min().toMSecsSinceEpoch());
    const auto to = static_cast<double>(timeAxis_->max().toMSecsSinceEpoch());
    // Both searches are binary and rely on rows being ordered by time. They compare in wall
    // seconds, so only the two edges need converting and not the rows. An edge at 10:00:00.5 finds
    // the row of 10:00:01, and the step back below adds the one of 10:00:00.
    auto first = std::lower_bound(
        rows.begin(), rows.end(), scale_.wallOf(from),
        [](const ArchiveRow& row, double time) { return static_cast<double>(row.time) < time; });
    auto last = std::upper_bound(
        rows.begin(), rows.end(), scale_.wallOf(to),
        [](double time, const ArchiveRow& row) { return time < static_cast<double>(row.time); });
    // One point past each edge, so the lines run on out of sight.
    if (first != rows.begin()) {
        --first;
    }
    if (last != rows.end()) {
        ++last;
    }
    columnCount_ = plotColumns();
    reduced_ = static_cast<std::size_t>(last - first) >
               kPointsPerColumn * static_cast<std::size_t>(columnCount_);
    // The range is half open and kept as indices, because iterators would not survive the growth
    // of the series; appendRows() continues from it.
    pointsFrom_ = static_cast<std::size_t>(first - rows.begin());
    pointsUntil_ = static_cast<std::size_t>(last - rows.begin());
    for (std::size_t k = 0; k < kTrendCurveCount; ++k) {
        QList<QPointF> points;
        if (series_[k]->isVisible()) {
            if (reduced_) {
                columns_[k].reset(from, to, columnCount_);
            } else {
                points.reserve(static_cast<qsizetype>(last - first));
            }
            for (auto row = first; row != last; ++row) {
                const double value = row->values[k];
                // A gap in the data is a gap in the curve's points, not a zero.
                if (!std::isfinite(value)) {
                    continue;
                }
                const double x = scale_.msOf(row->time);
                if (reduced_) {
                    columns_[k].add({x, value});
                } else {
                    points.append(QPointF(x, value));
                }
            }
            if (reduced_) {
                points.reserve(static_cast<qsizetype>(columns_[k].pointCount()));
                columns_[k].forEachPoint(
                    [&](const TrendPoint& point) { points.append(QPointF(point.x, point.y)); });
            }
        }
        // The points are handed over in one call, so the chart is told once per curve and not once
        // per point. A hidden curve gets an empty list.
        series_[k]->replace(points);
    }
    refreshing_ = false;
}

// Shows the whole series and makes the view follow new rows again.
void TrendWindow::fit() {
    following_ = true;
    const auto& rows = model_.rows();
    // The zoom is dropped before the new range is set; a reset afterwards would bring back the
    // ranges from before the zoom.
    if (chart_->isZoomed()) {
        chart_->zoomReset();
    }
    if (rows.empty()) {
        const QDateTime now = QDateTime::currentDateTime();
        // With no rows there is nothing to span, so the last hour is shown.
        timeAxis_->setRange(now.addSecs(-3600), now);
    } else {
        double from = scale_.msOf(rows.front().time);
        double to = scale_.msOf(rows.back().time);
        // A single row would give a range of no width. One at 12:00:00 is shown from 11:59:30 to
        // 12:00:30; for a live series the headroom below then adds a tenth of that minute, up to
        // 12:00:36.
        if (to - from < 60 * kMsPerSecond) {
            from -= 30 * kMsPerSecond;
            to += 30 * kMsPerSecond;
        }
        if (model_.source() == TrendSource::Live) {
            to += (to - from) * kLiveHeadroom;
        }
        timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(from)),
                            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(to)));
    }
    fitValues();
}

// Keeps the lowest and highest value of each curve over the whole series. Only rows from
// extentsUntil_ on are read, so one row added to 86,400 costs one row.
void TrendWindow::updateExtents() {
    const auto& rows = model_.rows();
    // A series shorter than the part already scanned has been replaced, so the scan starts again.
    // The infinities are starting values that any finite value displaces.
    if (extentsUntil_ == 0 || extentsUntil_ > rows.size()) {
        extentsUntil_ = 0;
        extents_.fill(
            {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()});
    }
    for (; extentsUntil_ < rows.size(); ++extentsUntil_) {
        const ArchiveRow& row = rows[extentsUntil_];
        for (std::size_t k = 0; k < kTrendCurveCount; ++k) {
            if (std::isfinite(row.values[k])) {
                extents_[k].first = std::min(extents_[k].first, row.values[k]);
                extents_[k].second = std::max(extents_[k].second, row.values[k]);
            }
        }
    }
}

void TrendWindow::fitValues() {
    updateExtents();
    // Lists the curves by axis, in the order of axes below; the two must be changed together.
    const std::array<std::vector<std::size_t>, 3> curvesOf{
        std::vector<std::size_t>{0}, std::vector<std::size_t>{1}, std::vector<std::size_t>{2, 3}};
    const std::array<QValueAxis*, 3> axes{humidityAxis_, densityAxis_, temperatureAxis_};
    for (std::size_t a = 0; a < axes.size(); ++a) {
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const std::size_t k : curvesOf[a]) {
            if (series_[k]->isVisible()) {
                low = std::min(low, extents_[k].first);
                high = std::max(high, extents_[k].second);
            }
        }
        // low stays infinite when none of the axis's curves is visible or has a finite value; the
        // axis then gets a plain 0 to 1.
        if (!std::isfinite(low)) {
            axes[a]->setRange(0, 1);
            continue;
        }
        // Values from 20 to 60 get a margin of 40 * 0.05 = 2 and span 18 to 62 before rounding. A
        // constant 40 has no span to take a share of, so it gets 39 to 41.
        const double margin = high > low ? (high - low) * kValueMargin : 1.0;
        // The range is rounded on an axis outside the chart: a new extreme of a live series
        // mostly leaves the rounded range as it was, and each range the chart's axis takes
        // lays out the chart and every point of its curves again.
        QValueAxis rounded;
        // The rounding starts from the tick count and may change it, so the count is copied in
        // here, then compared and copied back with the range.
        rounded.setTickCount(axes[a]->tickCount());
        rounded.setRange(low - margin, high + margin);
        rounded.applyNiceNumbers();
        if (rounded.min() != axes[a]->min() || rounded.max() != axes[a]->max() ||
            rounded.tickCount() != axes[a]->tickCount()) {
            axes[a]->setRange(rounded.min(), rounded.max());
            axes[a]->setTickCount(rounded.tickCount());
        }
    }
}

// Picks the shortest time label that is still unambiguous. A view from 23:50 to 00:10 shows the
// date although it spans only 20 minutes, while one from 09:00 to 11:00 is exactly two hours and
// still shows seconds.
void TrendWindow::updateTimeFormat() {
    const qint64 span = timeAxis_->max().toMSecsSinceEpoch() - timeAxis_->min().toMSecsSinceEpoch();
    const bool oneDay = timeAxis_->min().date() == timeAxis_->max().date();
    if (!oneDay) {
        timeAxis_->setFormat(QStringLiteral("dd.MM HH:mm"));
    } else if (span > 2 * 3600 * 1000) {
        timeAxis_->setFormat(QStringLiteral("HH:mm"));
    } else {
        timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    }
}

void TrendWindow::showValuesAt(double ms) {
    const auto row = model_.rowNear(scale_.wallOf(ms));
    // When the model finds no row for the moment, the label is cleared.
    values_->setText(row ? text(model_.valueText(*row)) : QString());
}

} // namespace tl7r::app
