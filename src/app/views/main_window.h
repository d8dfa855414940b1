#pragma once

#include "core/measure/live_measurements.h"
#include "core/shell/main_form.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QPrinter;

namespace tl7r::app {

// The main window drawn from TMainForm: its menu tree, the two table pages and
// the status bar with the line lights. Controls carry the designer names of the
// model's items, so tests and later views find them by objectName.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(TMainForm& form, QWidget* parent = nullptr);

    // Shows the live tables on the two pages and lets the selector choose the channel.
    void attachMeasurements(LiveMeasurements& live);

    // The dialogs of "Отчёт о настройке…" and "Печать…"; tests put their own answers here.
    struct ReportDialogs {
        // The person's name, starting from the one remembered; nothing when cancelled.
        std::function<std::optional<QString>(QWidget* parent, const QString& remembered)> person;
        // The PDF's name, starting from the one proposed; empty when cancelled.
        std::function<QString(QWidget* parent, const QString& proposed)> pdfPath;
        // The system's print dialog on printer; false when cancelled.
        std::function<bool(QWidget* parent, QPrinter& printer)> printer;
    };
    void setReportDialogs(ReportDialogs dialogs) { reportDialogs_ = std::move(dialogs); }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    void buildPages();
    void buildStatusBar();
    void sizePanels();
    void fitStatusBar();
    // What the status bar needs to show every panel whole.
    int statusBarWidth() const;
    void bindLight(IndicatorBar& light, QLabel* panel);
    void syncAction(const std::string& name);
    void syncPanel(std::size_t index);
    void syncWindowState();
    void reportReady(const ReportDocument& document, TSettingsReportForm::Output output);
    void saveReport(ReportDocument document);
    void printReport(ReportDocument document);
    // Every call into the core from a Qt event goes through here: nothing may
    // be thrown through the event loop.
    void runGuarded(const std::function<void()>& handler) const { form_.guard().run(handler); }

    TMainForm& form_;
    std::map<std::string, QAction*> actions_;
    std::array<QLabel*, kStatusPanelCount> panels_{};
    ReportDialogs reportDialogs_;
};

} // namespace tl7r::app
