#pragma once

#include "app/platform/exec_process_launcher.h"
#include "app/platform/qt_clock.h"
#include "app/platform/qt_file_dialogs.h"
#include "app/platform/qt_locale_info.h"
#include "app/platform/qt_port_by_name.h"
#include "app/platform/qt_port_enumerator.h"
#include "app/platform/qt_prompts.h"
#include "app/platform/qt_settings_store.h"
#include "app/platform/qt_text_measurer.h"
#include "app/platform/qt_timer_factory.h"
#include "app/platform/qt_wait_cursor.h"
#include "core/platform/platform.h"

namespace tl7r::app {

// One Qt implementation of each platform interface. Must outlive the core objects
// built on platform(), and needs a QApplication for the prompts and the text measurer.
class QtPlatform {
public:
    explicit QtPlatform(QString settingsLocation,
                        QSettings::Format settingsFormat = QSettings::IniFormat);
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    Platform& platform() { return platform_; }
    QtPortByName& port() { return port_; }
    QtPrompts& prompts() { return prompts_; }
    QtSettingsStore& settingsStore() { return settingsStore_; }

private:
    QtPortByName port_;
    QtTimerFactory timers_;
    QtPrompts prompts_;
    QtFileDialogs fileDialogs_;
    QtSettingsStore settingsStore_;
    QtClock clock_;
    QtLocaleInfo locale_;
    QtTextMeasurer textMeasurer_;
    QtWaitCursor waitCursor_;
    QtPortEnumerator portEnumerator_;
    ExecProcessLauncher processLauncher_;
    Platform platform_;
};

} // namespace tl7r::app
