#include "app/platform/default_locations.h"
#include "app/platform/qt_platform.h"
#include "app/views/block_windows.h"
#include "app/views/bus_scan_window.h"
#include "app/views/form_shell_dialog.h"
#include "app/views/image_diff_window.h"
#include "app/views/line_monitor_window.h"
#include "app/views/main_window.h"
#include "app/views/progress_window.h"
#include "app/views/settings_backups_window.h"
#include "app/views/shell_dialogs.h"
#include "app/views/trend_window.h"
#include "core/foundation/app_settings.h"
#include "core/foundation/handler_guard.h"
#include "core/shell/configurator_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

namespace {

using namespace tl7r;
using namespace tl7r::app;

constexpr int kDefaultScreenshotDelayMs = 4000;

// For demonstrations and checks without a display: TL7R_SCREENSHOT=<file.png>
// saves the main window after TL7R_SCREENSHOT_AFTER_MS and ends the program.
void scheduleScreenshot(MainWindow& window) {
    const QString path = qEnvironmentVariable("TL7R_SCREENSHOT");
    if (path.isEmpty()) {
        return;
    }
    bool valid = false;
    int delay = qEnvironmentVariableIntValue("TL7R_SCREENSHOT_AFTER_MS", &valid);
    if (!valid || delay < 0) {
        delay = kDefaultScreenshotDelayMs;
    }
    QTimer::singleShot(delay, &window, [&window, path] {
        if (!window.grab().save(path, "PNG")) {
            std::cerr << "cannot save " << path.toStdString() << '\n';
            QApplication::exit(1);
            return;
        }
        std::cout << path.toStdString() << std::endl;
        QApplication::exit(0);
    });
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // A display name would be appended to every window title, clipping the captions.
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    // The program speaks Russian whatever the desktop does: "Да", "Нет" on Qt's own buttons.
    QTranslator qtTranslation;
    if (qtTranslation.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                           QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslation);
    }

    const QString settingsFile = qEnvironmentVariable("TL7R_SETTINGS_FILE");
    QtPlatform platform(settingsFile.isEmpty() ? defaultSettingsFilePath() : settingsFile,
                        settingsFile.isEmpty() ? defaultSettingsFormat() : QSettings::IniFormat);

    const std::string userDataFolder = defaultUserDataFolder().toStdString();
    try {
        AppSettings(platform.settingsStore()).WriteMissingDefaults(userDataFolder);
    } catch (const std::exception&) {
        // A store that refuses the defaults is left as it is: building the main
        // window below reads what is there and reports what is unusable.
    }

    // What the windows below point at is made before them and so outlives them; the views go
    // first, then the windows' models, the main window with the line last.
    std::unique_ptr<ConfiguratorApp> configurator;
    try {
        configurator = std::make_unique<ConfiguratorApp>(platform.platform(),
                                                         StartupEnvironment{userDataFolder});
    } catch (const std::exception& error) {
        platform.prompts().message(kApplicationTitle, error.what(), PromptIcon::Error);
        return 0;
    } catch (...) {
        platform.prompts().message(kApplicationTitle, "", PromptIcon::Error);
        return 0;
    }

    TMainForm& mainForm = *configurator->MainForm;
    // The live tables follow the port dialog's new time-outs.
    LiveMeasurements& live = mainForm.liveMeasurements();
    configurator->COMMPortForm->clearTimeoutChosen.connect(
        [&live](int seconds) { live.SetClearTimeout(seconds); });
    configurator->COMMPortForm->answerWaitLimitChosen.connect(
        [&live](int seconds) { live.SetAnswerWaitLimit(seconds); });
    MainWindow mainWindow(mainForm);
    mainWindow.attachMeasurements(live);
    // Owned by the main window.
    new LineMonitorWindow(*configurator->DataRSForm, &mainWindow, configurator->lineLogPane.get());
    new PortDialog(*configurator->COMMPortForm, &mainWindow);
    new AddressDialog(*configurator->SetAdrBOForm, mainForm.statusBar(), &mainWindow);
    new ChangeAddressDialog(*configurator->ChangeAdrBOForm, &mainWindow);
    new UnitInfoWindow(*configurator->frmKRTInfo, &mainWindow);
    new ProgressWindow(*configurator->frmProgressBar, &mainWindow);
    new ImageDiffWindow(*configurator->imageDiffForm, &mainWindow);
    new TrendWindow(*configurator->TrendForm, mainForm.guard(), &mainWindow);
    new BusScanWindow(*configurator->frmBusScan, &mainWindow);
    new SettingsBackupsWindow(*configurator->frmSettingsBackups, &mainWindow);
    std::vector<FormModel*> ownViews{
        configurator->DataRSForm.get(),   configurator->COMMPortForm.get(),
        configurator->SetAdrBOForm.get(), configurator->ChangeAdrBOForm.get(),
        configurator->frmKRTInfo.get(),   configurator->frmProgressBar.get()};
    for (FormModel* block : CreateBlockViews(*configurator, &mainWindow)) {
        ownViews.push_back(block);
    }
    for (FormModel* dialog : configurator->dialogs()) {
        if (std::find(ownViews.begin(), ownViews.end(), dialog) == ownViews.end()) {
            new FormShellDialog(*dialog, &mainWindow);
        }
    }
    mainWindow.show();
    mainForm.guard().run([&mainForm] { mainForm.Started(); });
    scheduleScreenshot(mainWindow);
    return QApplication::exec();
}
