#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

// Runs the event loop until the condition holds or the limit has gone by. It waits
// for events, not for time: a passing test returns as soon as its event arrived.
template <typename Condition> bool waitFor(Condition condition, int limitMs = 1000) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wakeUp; // so that a wait for events also ends at the limit
    wakeUp.start(10);
    while (!condition()) {
        if (elapsed.hasExpired(limitMs)) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
