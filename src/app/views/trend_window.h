#pragma once

#include "app/views/form_shell_dialog.h"
#include "core/foundation/handler_guard.h"
#include "core/measure/trend_columns.h"
#include "core/measure/trend_form.h"

#include <QAbstractTableModel>
#include <QChartView>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QRadioButton;
class QRubberBand;
class QTableView;
class QValueAxis;

namespace tl7r::app {

// Wall seconds of the archive against the milliseconds a date-time axis counts in, which
// run on the machine's time zone.
class WallClockScale {
public:
    double msOf(std::int64_t wallSeconds);
    double wallOf(double ms) const;

private:
    std::int64_t day_ = -1;
    double dayStartMs_ = 0;
};

// The rows of the trend as a table, the columns of the live tables.
class ArchiveRowsTable : public QAbstractTableModel {
    Q_OBJECT

public:
    ArchiveRowsTable(const TTrendForm& model, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void reset();
    void appended();

private:
    const TTrendForm& model_;
    int rows_ = 0;
};

// The plot: wheel zooms the time around the cursor, a left drag pans, a right drag (or a
// left drag with Shift) zooms into the marked area, a double click shows everything.
class TrendChartView : public QChartView {
    Q_OBJECT

public:
    explicit TrendChartView(QChart* chart, QWidget* parent = nullptr);

    // Told of the cursor's place along the time axis in its milliseconds; NaN off the plot.
    std::function<void(double ms)> onHover;
    std::function<void()> onFitRequested;
    // The user zoomed or panned: a live plot stops following the newest measurement.
    std::function<void()> onViewMoved;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void hover(const QPointF& position);

    QPoint panFrom_;
    bool panning_ = false;
    QPoint bandFrom_;
    QRubberBand* band_ = nullptr;
};

// TTrendForm: the plot of one channel and its table.
class TrendWindow : public FormShellDialog {
    Q_OBJECT

public:
    // Every call into the model goes through the guard: nothing may be thrown through the
    // event loop.
    TrendWindow(TTrendForm& model, const HandlerGuard& guard, QWidget* parent);

    TrendChartView* chartView() const { return chartView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void syncControls();
    void rebuildSeries();
    void appendRows(std::size_t first);
    // The points of the shown curves for the time in view.
    void refreshPoints();
    // Pixel columns of the plot that a long series is reduced to.
    int plotColumns() const;
    // Takes the rows since the last call into each curve's lowest and highest value.
    void updateExtents();
    void showCurves();
    void fit();
    void fitValues();
    void updateTimeFormat();
    void showValuesAt(double ms);

    TTrendForm& model_;
    const HandlerGuard& guard_;
    WallClockScale scale_;
    QComboBox* channel_;
    QRadioButton* live_;
    QRadioButton* day_;
    QComboBox* days_;
    std::array<QCheckBox*, kTrendCurveCount> curveBoxes_{};
    QChart* chart_;
    TrendChartView* chartView_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* humidityAxis_;
    QValueAxis* densityAxis_;
    QValueAxis* temperatureAxis_;
    std::array<QLineSeries*, kTrendCurveCount> series_{};
    ArchiveRowsTable* table_;
    QTableView* tableView_;
    QLabel* values_;
    QLabel* status_;
    // The plot shows the whole series and keeps doing so as live rows come.
    bool following_ = true;
    // The first row that came while the window was hidden: a plot nobody sees is not laid
    // out again for every record; it catches up when shown.
    std::optional<std::size_t> hiddenFrom_;
    bool refreshing_ = false;
    // A row that comes costs the same however long the series: it goes into the columns of
    // the plot and into the curves' extents, and the whole series is looked at again only
    // when the time in view changes.
    std::array<TrendColumns, kTrendCurveCount> columns_;
    bool reduced_ = false;
    int columnCount_ = 0;
    // The rows the points are made of: from, up to (not including).
    std::size_t pointsFrom_ = 0;
    std::size_t pointsUntil_ = 0;
    std::array<std::pair<double, double>, kTrendCurveCount> extents_{};
    std::size_t extentsUntil_ = 0;
};

} // namespace tl7r::app
