#include "app/views/main_window.h"

#include "app/views/view_style.h"

#include "app/platform/report_pdf.h"
#include "app/views/follow.h"
#include "app/views/system_table_model.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tl7r::app {
namespace {

const QColor kCream(0xFF, 0xFB, 0xF0);
constexpr int kLightMargin = 2;
constexpr int kLightWidth = 14;
constexpr int kLightHeight = 12;

// A light of the status bar: a frame filled as far as its value, in its palette's highlight.
// Drawn by the style sheet or the style it cost as much as the table row a record changes;
// it changes twice a record.
class LightBar : public QProgressBar {
public:
    explicit LightBar(QWidget* parent) : QProgressBar(parent) {}

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const int span = maximum() - minimum();
        if (span > 0 && value() > minimum()) {
            QRect chunk = rect().adjusted(1, 1, -1, -1);
            chunk.setWidth(chunk.width() * (value() - minimum()) / span);
            painter.fillRect(chunk, palette().color(QPalette::Highlight));
        }
        painter.setPen(Qt::gray);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};
// Narrower than the frame default of half an x: the panels are tight by design.
constexpr int kPanelIndent = 2;

QWidget* withLayoutOf(QWidget* page, QWidget* top, QWidget* rest) {
    auto* layout = new QVBoxLayout(page);
    if (top != nullptr) {
        layout->addWidget(top);
    }
    layout->addWidget(rest, 1);
    return page;
}

// Who made the report and where the last one went, kept for the next one.
constexpr const char* kReportPerson = "ReportPerson";
constexpr const char* kReportFolder = "ReportFolder";

// The windows looked at all shift long.
const std::map<std::string, QKeySequence>& menuShortcuts() {
    static const std::map<std::string, QKeySequence> shortcuts{
        {"MMRSMonitor", QKeySequence(Qt::Key_F9)},
        {"MMTrend", QKeySequence(Qt::Key_F10)},
    };
    return shortcuts;
}

MainWindow::ReportDialogs systemReportDialogs() {
    MainWindow::ReportDialogs dialogs;
    dialogs.person = [](QWidget* parent, const QString& remembered) -> std::optional<QString> {
        bool ok = false;
        const QString name =
            QInputDialog::getText(parent, QStringLiteral("Отчёт о настройке"),
                                  QStringLiteral("Составил (можно оставить пустым):"),
                                  QLineEdit::Normal, remembered, &ok);
        return ok ? std::optional(name.trimmed()) : std::nullopt;
    };
    dialogs.pdfPath = [](QWidget* parent, const QString& proposed) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Отчёт о настройке"), proposed,
                                            QStringLiteral("Документы PDF (*.pdf)"));
    };
    dialogs.printer = [](QWidget* parent, QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    return dialogs;
}

} // namespace

MainWindow::MainWindow(TMainForm& form, QWidget* parent) : QMainWindow(parent), form_(form) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(text(form_.caption()));
    // The desktop's own font at its size and scale, as in the small windows: a forced bitmap
    // font cuts values and cannot scale.
    QPalette cream = palette();
    cream.setColor(QPalette::Window, kCream);
    setPalette(cream);
    setAutoFillBackground(true);
    buildMenus();
    buildPages();
    buildStatusBar();
    const int need = statusBarWidth();
    const WindowSize least = TMainForm::MinimumSizeFor(need);
    setMinimumSize(least.width, least.height);
    const WindowSize start = TMainForm::StartSizeFor(need);
    resize(start.width, start.height);

    follow(form_.windowStateChanged, this, [this] { syncWindowState(); });
    follow(form_.quitRequested, this, [] { QApplication::quit(); });
    reportDialogs_ = systemReportDialogs();
    // The report is ready inside the handler of the unit's last answer; its dialogs wait on
    // the event loop, so they are opened after that handler has returned, or the port, whose
    // reading is still on the stack, would hear nothing while the user types a name.
    follow(form_.settingsReport().reportReady, this,
           [this](const ReportDocument& document, TSettingsReportForm::Output output) {
               QTimer::singleShot(0, this,
                                  [this, document, output] { reportReady(document, output); });
           });
}

void MainWindow::reportReady(const ReportDocument& document, TSettingsReportForm::Output output) {
    if (output == TSettingsReportForm::Output::Pdf) {
        saveReport(document);
    } else {
        printReport(document);
    }
}

void MainWindow::saveReport(ReportDocument document) {
    AppSettings& settings = form_.settings();
    const std::optional<QString> person =
        reportDialogs_.person(this, text(settings.ReadAppSetting(kReportPerson)));
    if (!person) {
        return;
    }
    settings.WriteAppSetting(kReportPerson, person->toStdString());
    document.header.person = person->toStdString();

    QString folder = text(settings.ReadAppSetting(kReportFolder));
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = text(form_.settingsFolder());
    }
    const QString proposed = QDir(folder).filePath(
        QStringLiteral("KRT%1_Отчёт_%2.pdf")
            .arg(text(document.header.unitAddress),
                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    const QString path = reportDialogs_.pdfPath(this, proposed);
    if (path.isEmpty()) {
        return;
    }
    settings.WriteAppSetting(kReportFolder, QFileInfo(path).absolutePath().toStdString());
    const PdfWriteResult written = writeReportPdf(document, path);
    if (!written.ok) {
        QMessageBox::warning(this, text(kMessageCaption), written.error);
        return;
    }
    form_.statusBar().setText(panel::kMessage, QStringLiteral("Отчёт сохранён: %1, %2 стр.")
                                                   .arg(QDir::toNativeSeparators(path))
                                                   .arg(written.pages)
                                                   .toStdString());
}

// The printed copy names the person remembered from the last saved report; the print dialog
// is the only question.
void MainWindow::printReport(ReportDocument document) {
    document.header.person = form_.settings().ReadAppSetting(kReportPerson);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(20, 15, 15, 15), QPageLayout::Millimeter);
    printer.setDocName(text(document.title));
    if (!reportDialogs_.printer(this, printer)) {
        return;
    }
    const int pages = paintReport(document, printer);
    if (pages == 0) {
        QMessageBox::warning(this, text(kMessageCaption),
                             QStringLiteral("Не удалось напечатать отчёт на %1")
                                 .arg(printer.printerName().isEmpty() ? printer.outputFileName()
                                                                      : printer.printerName()));
        return;
    }
    form_.statusBar().setText(
        panel::kMessage,
        QStringLiteral("Отчёт отправлен на печать, %1 стр.").arg(pages).toStdString());
}

void MainWindow::buildMenus() {
    QString takenTitles;
    for (const Menu& menu : form_.menu().menus()) {
        QMenu* qmenu = menuBar()->addMenu(withMnemonic(text(menu.caption), takenTitles));
        QString takenItems;
        for (const MenuItem& item : menu.items) {
            if (item.separator) {
                qmenu->addSeparator();
                continue;
            }
            QAction* action = qmenu->addAction(withMnemonic(text(item.caption), takenItems));
            action->setObjectName(text(item.name));
            if (const auto shortcut = menuShortcuts().find(item.name);
                shortcut != menuShortcuts().end()) {
                action->setShortcut(shortcut->second);
            }
            actions_[item.name] = action;
            connect(action, &QAction::triggered, this, [this, name = item.name] {
                setAskingWindow(this);
                runGuarded([this, &name] { form_.MenuClick(name); });
                // Qt has already flipped a checkable item; the model decides.
                syncAction(name);
            });
            syncAction(item.name);
        }
    }
    follow(form_.menu().itemChanged, this, [this](const std::string& name) { syncAction(name); });
}

void MainWindow::syncAction(const std::string& name) {
    const auto found = actions_.find(name);
    if (found == actions_.end()) {
        return;
    }
    QAction* action = found->second;
    const MenuItem& item = form_.menu().item(name);
    action->setVisible(item.visible);
    // Qt toggles a checkable action by itself; copying the mark back from the model
    // after every click keeps the model the only owner of it.
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
}

void MainWindow::buildPages() {
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));

    auto* systemTable = new QTableView;
    systemTable->setObjectName(QStringLiteral("SmallTableInfo"));
    auto* systemPage = withLayoutOf(new QWidget, nullptr, systemTable);
    systemPage->setObjectName(QStringLiteral("TabSheet1"));

    auto* topPanel = new QWidget;
    topPanel->setObjectName(QStringLiteral("Panel1"));
    auto* channelSwitch = new QComboBox(topPanel);
    channelSwitch->setObjectName(QStringLiteral("cbChannelSwitch"));
    for (const std::string& channel : form_.channelSwitchItems()) {
        channelSwitch->addItem(text(channel));
    }
    auto* panelLayout = new QHBoxLayout(topPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(channelSwitch);
    auto* note = new QLabel(topPanel);
    note->setObjectName(QStringLiteral("ChannelNote"));
    note->setWordWrap(true);
    note->hide();
    panelLayout->addWidget(note, 1);
    // Holds the selector at its size while the note is hidden.
    panelLayout->addStretch(0);
    auto* channelTable = new QTableView;
    channelTable->setObjectName(QStringLiteral("ChannelFullGrid"));
    auto* channelPage = withLayoutOf(new QWidget, topPanel, channelTable);
    channelPage->setObjectName(QStringLiteral("TabSheet2"));

    const auto& captions = form_.pageCaptions();
    pages->addTab(systemPage, text(captions.at(0)));
    pages->addTab(channelPage, text(captions.at(1)));
    setCentralWidget(pages);
}

void MainWindow::buildStatusBar() {
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    for (std::size_t index = 0; index < kStatusPanelCount; ++index) {
        const StatusPanel& panel = form_.statusBar().panel(index);
        auto* label = new QLabel(statusBar());
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(index));
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(kPanelIndent);
        label->setAlignment(panel.centered ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        statusBar()->addWidget(label);
        panels_.at(index) = label;
        syncPanel(index);
    }
    sizePanels();
    follow(form_.statusBar().panelChanged, this, [this](std::size_t index) {
        syncPanel(index);
        fitStatusBar();
    });

    LineLights& lights = form_.lights();
    bindLight(lights.RXBar, panels_.at(panel::kRxLight));
    bindLight(lights.TXBar, panels_.at(panel::kTxLight));
    bindLight(lights.CRCFailedInicator, panels_.at(panel::kCrcLight));
}

// The designed widths are for an 8 pt bitmap font: each panel is at least as wide as its
// widest usual text needs in the font shown now, measured as the label lays its text out. A
// longer text than that (a port name like /dev/ttyUSB0) widens its panel by itself.
void MainWindow::sizePanels() {
    for (std::size_t index = 0; index < kStatusPanelCount; ++index) {
        const StatusPanel& panel = form_.statusBar().panel(index);
        QLabel* label = panels_.at(index);
        int width = panel.width;
        if (!panel.widest.empty()) {
            QLabel probe(text(panel.widest));
            probe.setFont(label->font());
            probe.setFrameStyle(label->frameStyle());
            probe.setIndent(label->indent());
            probe.setAlignment(label->alignment());
            width = std::max(width, probe.sizeHint().width());
        }
        label->setMinimumWidth(width);
    }
}

int MainWindow::statusBarWidth() const {
    statusBar()->layout()->activate();
    return std::max(statusBar()->sizeHint().width(), statusBar()->minimumSizeHint().width());
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A new desktop font or scale: the panels and the window follow it.
    if (event->type() == QEvent::FontChange && panels_.back() != nullptr) {
        sizePanels();
        const WindowSize least = TMainForm::MinimumSizeFor(statusBarWidth());
        setMinimumSize(least.width, least.height);
    }
}

// A text longer than its panel was sized for (a port name like /dev/ttyUSB0) widens the
// window, as far as the screen goes, rather than squeeze the other panels.
void MainWindow::fitStatusBar() {
    const int need = statusBarWidth();
    if (need <= minimumWidth()) {
        return;
    }
    const QScreen* shown = screen();
    const int room = shown != nullptr ? shown->availableGeometry().width() : need;
    const int least = std::max(minimumWidth(), std::min(need, room));
    if (least > minimumWidth()) {
        setMinimumWidth(least);
    }
}

void MainWindow::syncPanel(std::size_t index) {
    const StatusPanel& panel = form_.statusBar().panel(index);
    QLabel* label = panels_.at(index);
    label->setText(text(panel.text));
    // A gateway's address may be longer than the window leaves the panel; the whole of it is
    // one hover away.
    label->setToolTip(text(panel.text));
    // Amber with dark text: readable in light and dark styles, and not the red of an error.
    label->setAutoFillBackground(panel.warning);
    QPalette colours = statusBar()->palette();
    if (panel.warning) {
        colours.setColor(QPalette::Window, QColor(0xFF, 0xB0, 0x00));
        colours.setColor(QPalette::WindowText, Qt::black);
    }
    label->setPalette(colours);
}

void MainWindow::bindLight(IndicatorBar& light, QLabel* panel) {
    auto* bar = new LightBar(panel);
    bar->setObjectName(text(light.name()));
    bar->setRange(IndicatorBar::kDark, IndicatorBar::kLit);
    bar->setTextVisible(false);
    // Big enough to catch the eye; styles draw a bar this small as a sliver otherwise, in
    // their own highlight colour.
    bar->setMinimumSize(kLightWidth, kLightHeight);
    if (!light.litColour().empty()) {
        QPalette colours = bar->palette();
        colours.setColor(QPalette::Highlight, QColor(text(light.litColour())));
        bar->setPalette(colours);
    }
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(kLightMargin, kLightMargin, kLightMargin, kLightMargin);
    layout->addWidget(bar);
    bar->setValue(light.position());
    // QProgressBar repaints itself at once, and flushes the window, on every new value: the
    // RX light would do it twice a record. With updates held the new value shows at the
    // window's next paint, together with the cells the record changed.
    follow(light.changed, bar, [bar, &light] {
        bar->setUpdatesEnabled(false);
        bar->setValue(light.position());
        bar->setUpdatesEnabled(true);
    });
}

void MainWindow::syncWindowState() {
    if (form_.maximized()) {
        showMaximized();
    } else if (isMaximized()) {
        showNormal();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A transfer on the line is stopped only when the user says so; a failure to ask must not
    // keep the program from ending.
    bool canClose = true;
    runGuarded([this, &canClose] { canClose = form_.FormCloseQuery(); });
    if (!canClose) {
        event->ignore();
        return;
    }
    // Closing the main window ends the program even while dialogs are open.
    event->accept();
    QApplication::quit();
}

void MainWindow::attachMeasurements(LiveMeasurements& live) {
    auto* note = findChild<QLabel*>(QStringLiteral("ChannelNote"));
    const auto showNote = [note, &live] {
        note->setText(text(live.channelNote()));
        note->setVisible(!live.channelNote().empty());
    };
    showNote();
    follow(live.channelNoteChanged, note, showNote);
    bindMeasurementViews(findChild<QTableView*>(QStringLiteral("SmallTableInfo")),
                         findChild<QTableView*>(QStringLiteral("ChannelFullGrid")),
                         findChild<QComboBox*>(QStringLiteral("cbChannelSwitch")), live,
                         form_.guard(),
                         [this] { return form_.portOpen() && !form_.loaderMode().isOn(); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    runGuarded([this] { form_.FormResize(); });
}

} // namespace tl7r::app
