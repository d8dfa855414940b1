/*
 * Drives the unit simulator as a child process: signals go in, and lines on its standard output
 * come back. The constructor, unplug() and replug() each wait for one line through nextLine(), so
 * the replies must be read in the order they are caused. waitFor() stands apart and runs the Qt
 * event loop for the tests.
 */
#include "sim_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>

namespace tl7r::test {

SimProcess::SimProcess(const QStringList& arguments) {
    process_.setProgram(QStringLiteral(TL7R_UNIT_SIM_PATH));
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(5000)) {
        return;
    }
    const QString line = nextLine();
    if (line.startsWith(QStringLiteral("PTY "))) {
        // "PTY /dev/pts/3" leaves "/dev/pts/3".
        portPath_ = line.mid(4);
    }
}

QString SimProcess::nextLine(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Waits for a complete line, since output may arrive in pieces; the 100 ms slices let the
    // deadline be checked.
    while (!process_.canReadLine() && clock.elapsed() < timeoutMs) {
        process_.waitForReadyRead(100);
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

bool SimProcess::unplug() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGUSR1);
    return nextLine() == QStringLiteral("UNPLUGGED");
}

bool SimProcess::replug() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGUSR2);
    const QString line = nextLine();
    if (!line.startsWith(QStringLiteral("PTY "))) {
        return false;
    }
    // Replaced only after a good announcement; on failure the old path stays.
    portPath_ = line.mid(4);
    return true;
}

SimProcess::~SimProcess() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the blocking wait below now and then, so the condition and the clock are looked
    // at even when nothing else happens; without it the loop would spin on an idle line.
    QTimer tick;
    tick.start(10);
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // timeout.
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace tl7r::test
