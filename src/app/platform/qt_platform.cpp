/*
 * Builds the platform objects and binds them into one Platform.
 */
#include "app/platform/qt_platform.h"

namespace tl7r::app {

// platform_ is declared last, so everything passed to it is already constructed.
QtPlatform::QtPlatform(QString settingsLocation, QSettings::Format settingsFormat)
    : settingsStore_(std::move(settingsLocation), settingsFormat),
      platform_{port_,   timers_,       prompts_,    fileDialogs_,    settingsStore_,  clock_,
                locale_, textMeasurer_, waitCursor_, portEnumerator_, processLauncher_} {}

} // namespace tl7r::app
