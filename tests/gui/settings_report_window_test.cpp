/*
 * Drives the report items of the main window's menu from a settings file on disk to finished PDF
 * files. The fixture builds the Qt platform over an ini file in a temporary folder, then the
 * application, then the main window, and replaces the report dialogs with functions that record
 * what they were offered and give fixed answers. The test waits for each output file to appear,
 * reads it back with the poppler tools and compares the page count with the status bar and with
 * the printed copy.
 */
#include "app/platform/qt_platform.h"
#include "app/views/main_window.h"
#include "core/foundation/app_settings.h"
#include "core/settings/settings_file.h"
#include "core/shell/configurator_app.h"
#include "wait_for.h"

#include <QAction>
#include <QDate>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tl7r::app {
namespace {

// The poppler tool's output, or nothing when it is not installed.
std::optional<QString> runTool(const QString& tool, const QStringList& arguments) {
    // An absent program gives nullopt, while one that printed nothing gives an empty string, so a
    // caller can skip on the first and fail on the second.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        return std::nullopt;
    }
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Without pdfinfo, or without a "Pages:" line in its output, the capture is empty and toInt makes
// it 0.
int pageCount(const QString& pdf) {
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(runTool(QStringLiteral("pdfinfo"), {pdf}).value_or(QString()))
        .captured(1)
        .toInt();
}

// The real Qt adapters over a settings folder of their own, the port never opened, and the
// report's dialogs answered by the test.
class SettingsReportWindowTest : public ::testing::Test {
protected:
    // The address goes into the store before the application is built over it. The test meets this
    // 17 again in the proposed file name and in the report's text, so filling in the missing
    // defaults must leave it alone.
    SettingsReportWindowTest() : platform_(dir_.filePath(QStringLiteral("ConfigTL7R_VL.ini"))) {
        platform_.settingsStore().setValue(setting::kAdrBO, "17");
        AppSettings(platform_.settingsStore()).WriteMissingDefaults(dir_.path().toStdString());
        app_ = std::make_unique<ConfiguratorApp>(platform_.platform(),
                                                 StartupEnvironment{dir_.path().toStdString()});
        window_ = std::make_unique<MainWindow>(form());
        MainWindow::ReportDialogs dialogs;
        dialogs.person = [this](QWidget* parent, const QString& remembered) {
            EXPECT_EQ(parent, window_.get());
            rememberedPerson = remembered;
            return std::optional<QString>(QStringLiteral("Иванов И. И."));
        };
        // The answer is read from the member when the dialog is asked, not when this function is
        // installed.
        dialogs.pdfPath = [this](QWidget*, const QString& proposed) {
            proposedPath = proposed;
            return chosenPath;
        };
        // Turning the printer into a PDF writer lets the printing path run with no printer
        // attached and leaves a file whose pages can be counted.
        dialogs.printer = [this](QWidget*, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printedPath);
            return true;
        };
        window_->setReportDialogs(std::move(dialogs));
    }

    TMainForm& form() { return *app_->MainForm; }
    // The file is written for address 17, the same as in the store. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    void writeSettingsFile() {
        ASSERT_TRUE(WriteWholeSettingsFile(PathFromUtf8(form().settingsFolder()), 17,
                                           DefaultSettingsImage()));
    }
    void trigger(const char* item) {
        QAction* action = window_->findChild<QAction*>(QString::fromUtf8(item));
        // Returns before a null action is used, with the item's name in the failure message.
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }

    // The order of these members matters: the platform's ini path and the PDF paths are built from
    // the folder, and destruction runs backwards, so the window goes before the application, the
    // application before the platform, and the folder last.
    QTemporaryDir dir_;
    QtPlatform platform_;
    std::unique_ptr<ConfiguratorApp> app_;
    std::unique_ptr<MainWindow> window_;
    QString chosenPath = dir_.filePath(QStringLiteral("отчёт.pdf"));
    QString printedPath = dir_.filePath(QStringLiteral("печать.pdf"));
    QString proposedPath;
    // Stays empty until the person dialog is asked, which keeps "not asked yet" apart from "asked
    // with no name remembered".
    std::optional<QString> rememberedPerson;
};

TEST_F(SettingsReportWindowTest, ReportGoesToTheChosenPdfAndPrintingGivesTheSamePages) {
    writeSettingsFile();
    trigger("MMSettingsReport");
    // The dialogs open once the menu's handler has returned; the rendering takes its time
    // under the sanitizers.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(chosenPath); }, 180000));
    EXPECT_EQ(rememberedPerson, QString());
    EXPECT_EQ(QFileInfo(proposedPath).fileName(),
              QStringLiteral("KRT17_Отчёт_%1.pdf")
                  .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_EQ(QFileInfo(proposedPath).absolutePath(),
              QFileInfo(QString::fromStdString(form().settingsFolder())).absoluteFilePath());
    const QString status = QString::fromStdString(form().statusBar().text(panel::kMessage));
    EXPECT_TRUE(status.startsWith(QStringLiteral("Отчёт сохранён: "))) << status.toStdString();

    const std::optional<QString> text =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), chosenPath, "-"});
    if (!text) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    EXPECT_TRUE(text->contains(QRegularExpression(QStringLiteral("Адрес блока:\\s+17"))));
    EXPECT_TRUE(text->contains(QStringLiteral("Иванов И. И.")));
    EXPECT_TRUE(text->contains(QStringLiteral("порт закрыт")));
    const int pages = pageCount(chosenPath);
    // This also rules out the 0 that pageCount gives when pdfinfo cannot be used, which would make
    // the later comparison of two counts meaningless.
    EXPECT_GT(pages, 1);
    EXPECT_TRUE(status.endsWith(QStringLiteral(", %1 стр.").arg(pages))) << status.toStdString();

    // The name given is offered the next time, and the printer gets the same pages.
    trigger("MMSettingsReport");
    // The first run has already left a file at chosenPath, so waiting for it would end at once.
    // The change of the remembered name from empty to the one given shows that the second run has
    // reached its dialog.
    EXPECT_TRUE(
        waitFor([&] { return rememberedPerson == QStringLiteral("Иванов И. И."); }, 180000));
    trigger("MMPrintReport");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(printedPath); }, 180000));
    EXPECT_EQ(pageCount(printedPath), pages);
}

} // namespace
} // namespace tl7r::app
