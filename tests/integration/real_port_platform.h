#pragma once

#include "app/platform/qt_serial_port.h"
#include "app/platform/qt_timer_factory.h"
#include "fake_platform.h"

namespace tl7r::test {

// The real Qt serial port and timers; everything else from the fakes, so a test
// can script the boxes and the settings while the bytes cross a real pty. The echo drop is
// as shipped, on: the simulator may echo, and the probe it brings is part of the real line.
struct RealPortPlatform {
    RealPortPlatform() { fake.store.values.erase("DropEcho"); }

    FakePlatform fake;
    app::QtSerialPort port;
    app::QtTimerFactory timers;
    Platform platform{port,       timers,      fake.prompts,      fake.fileDialogs, fake.store,
                      fake.clock, fake.locale, fake.textMeasurer, fake.waitCursor};

    UnitLine::Parts lineParts() { return {port, timers, fake.prompts, fake.clock}; }
};

} // namespace tl7r::test
