#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <string>

namespace tl7r::test {

// What one run of tl7r-cli left behind; status -1 when it crashed or never ended.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Starts the tool with its saved settings read from settingsFile, so no test touches the
// settings of the machine.
inline void LaunchCli(QProcess& process, const QString& settingsFile,
                      const QStringList& arguments) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TL7R_SETTINGS_FILE"), settingsFile);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TL7R_CLI_PATH), arguments);
}

// Runs the tool to its end. A test that plays the unit itself passes `meanwhile`, which
// then runs every few milliseconds until the tool ends.
inline CliRun RunCli(const QString& settingsFile, const QStringList& arguments,
                     const std::function<void()>& meanwhile = {}) {
    QProcess process;
    LaunchCli(process, settingsFile, arguments);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!process.waitForFinished(meanwhile ? 5 : 20000)) {
        if (meanwhile && std::chrono::steady_clock::now() <= deadline) {
            meanwhile();
            continue;
        }
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

} // namespace tl7r::test
