#pragma once

#include <QProcess>
#include <QString>

#include <QString>
#include <QStringList>
#include <functional>

namespace tl7r::test {

// The unit simulator as a child process on its own pseudo-terminal.
class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Empty when the simulator did not come up.
    const QString& portPath() const { return portPath_; }

    // The cable out: the pty and the --link go away. True once the simulator says so.
    bool unplug();
    // The cable in again: a new pty under the same link; portPath() names it. True once
    // the simulator announced it.
    bool replug();

private:
    // The next line the simulator prints, without its end; empty after the deadline.
    QString nextLine(int timeoutMs = 5000);

    QProcess process_;
    QString portPath_;
};

// Runs the event loop until done() holds or the deadline passes; true when done.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 3000);

} // namespace tl7r::test
