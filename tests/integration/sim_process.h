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

private:
    QProcess process_;
    QString portPath_;
};

// Runs the event loop until done() holds or the deadline passes; true when done.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 3000);

} // namespace tl7r::test
