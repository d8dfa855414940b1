#pragma once

#include "core/platform/app_settings_store.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/locale_info.h"
#include "core/platform/port_enumerator.h"
#include "core/platform/process_launcher.h"
#include "core/platform/prompts.h"
#include "core/platform/serial_port.h"
#include "core/platform/text_measurer.h"
#include "core/platform/timer.h"
#include "core/platform/wait_cursor.h"

namespace tl7r {

// Everything the core needs from the machine it runs on; owned by the caller,
// which keeps it alive longer than the core objects built on it.
struct Platform {
    SerialPort& port;
    TimerFactory& timers;
    Prompts& prompts;
    FileDialogs& fileDialogs;
    AppSettingsStore& settingsStore;
    Clock& clock;
    LocaleInfo& locale;
    TextMeasurer& textMeasurer;
    // Hosts that build the struct without one get a pointer that never changes.
    WaitCursor& waitCursor = noWaitCursor();
    // Likewise: none lists no ports and starts no program.
    const PortEnumerator& ports = noPortEnumerator();
    ProcessLauncher& processLauncher = noProcessLauncher();
};

} // namespace tl7r
