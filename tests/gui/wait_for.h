#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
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

// Answers the modal box the code under test opens next, from inside its own loop, and keeps
// its text.
inline void answerNextBox(QMessageBox::StandardButton answer, QString* text = nullptr) {
    QTimer::singleShot(0, [answer, text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (text != nullptr) {
                *text = box->text();
            }
            box->done(answer);
        }
    });
}
