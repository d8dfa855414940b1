#pragma once

#include "core/foundation/handler_guard.h"
#include "core/platform/port_enumerator.h"
#include "core/platform/timer.h"
#include "core/protocol/unit_line.h"
#include "core/util/signal.h"

#include <memory>
#include <string>

namespace tl7r {

// Keeps the port the user chose: after a loss it tries the same port again every two
// seconds, quietly, until it opens or the user closes the port or chooses another.
// A USB adapter whose serial number is known is looked for by that number, so it is
// found under the new name the system may give it (ttyUSB0 -> ttyUSB1) and another
// adapter that took its old name is never opened in its place.
class PortKeeper {
public:
    static constexpr int kRetryIntervalMs = 2000;

    // The guard reports what a retry throws (a settings store that refuses the new name).
    // Serial numbers come from the ports listed; a port not listed is tried by the same name.
    PortKeeper(UnitLine& line, const PortEnumerator& ports, TimerFactory& timers,
               const HandlerGuard& guard);

    // The user opened the port: remember what it is.
    void portOpened();
    void portLost();
    // The user closed the port or chose another one.
    void stop();

    bool retrying() const { return retryTimer_->isActive(); }
    const std::string& serialNumber() const { return serialNumber_; }

    // The port is open again.
    Signal<> reopened;

    // The one box of a loss, when the keeper is on the watch.
    static std::string LossText(const std::string& port, const std::string& reason);

private:
    void retry();

    UnitLine& line_;
    const PortEnumerator& ports_;
    std::unique_ptr<Timer> retryTimer_;
    std::string serialNumber_;
};

} // namespace tl7r
