/*
 * Watches over a lost port with one repeating timer: portOpened records the adapter's serial
 * number, portLost starts the timer, and each tick tries to reopen the line until that succeeds or
 * stop is called. The recorded number outlives the loss, since only the next portOpened replaces
 * it.
 */
#include "core/shell/port_keeper.h"

#include <algorithm>

namespace tl7r {

PortKeeper::PortKeeper(UnitLine& line, const PortEnumerator& ports, TimerFactory& timers,
                       const HandlerGuard& guard)
    : line_(line), ports_(ports), retryTimer_(timers.createTimer()) {
    retryTimer_->setInterval(kRetryIntervalMs);
    retryTimer_->setHandler(guard.wrap([this] { retry(); }));
}

std::string PortKeeper::LossText(const std::string& port, const std::string& reason) {
    return "Связь с портом " + port + " потеряна: " + reason +
           ".\nПрограмма восстановит связь сама, когда порт появится.";
}

void PortKeeper::portOpened() {
    retryTimer_->stop();
    // Cleared first, so a port that is not listed does not inherit the number of the adapter
    // opened before it.
    serialNumber_.clear();
    const auto listed = ports_.availablePorts();
    if (const PortDescription* port = FindPort(listed, line_.portName())) {
        serialNumber_ = port->serialNumber;
    }
}

void PortKeeper::portLost() {
    // With no port name there is nothing to reopen, so the timer stays off.
    if (!line_.portName().empty()) {
        retryTimer_->start();
    }
}

void PortKeeper::stop() {
    retryTimer_->stop();
}

void PortKeeper::retry() {
    std::string newName;
    if (!serialNumber_.empty()) {
        const auto listed = ports_.availablePorts();
        const auto found =
            std::find_if(listed.begin(), listed.end(), [this](const PortDescription& port) {
                return port.serialNumber == serialNumber_;
            });
        if (found == listed.end()) {
            return; // not back yet; whatever holds the old name now is another adapter
        }
        // The name the user chose still leads to it (a stable name always does): keep it.
        const std::vector<PortDescription> adapter{*found};
        if (FindPort(adapter, line_.portName()) == nullptr) {
            newName = found->name;
        }
    }
    // newName is empty unless the adapter came back under a name that no longer matches the chosen
    // one. A failed attempt leaves the timer running for the next tick.
    if (!line_.reopen(newName)) {
        return;
    }
    // Stopped before the signal, so listeners already see retrying() as false.
    retryTimer_->stop();
    reopened.notify();
}

} // namespace tl7r
