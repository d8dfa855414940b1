#pragma once

#include "core/platform/timer.h"
#include "core/util/signal.h"

#include <memory>
#include <optional>
#include <string>

namespace tl7r {

// What the status bar says about the line at a glance: whether the port is open and how
// long ago the last frame that passed its check arrived. It turns to a warning once the
// unit has been silent longer than the answer limit of query mode.
class ConnectionStatus {
public:
    static constexpr int kTickMs = 1000;
    static constexpr const char* kClosedText = "порт закрыт";
    static constexpr const char* kLostText = "порт потерян";
    static constexpr const char* kNoAnswerText = "нет ответа";

    explicit ConnectionStatus(TimerFactory& timers);

    void portOpened();
    // Closed on purpose: nothing to warn of.
    void portClosed();
    // Lost and waited for: a warning until the port is back.
    void portLost();
    void frameReceived();
    void setWarningSeconds(int seconds);

    const std::string& text() const { return text_; }
    bool warning() const { return warning_; }
    Signal<> changed;

private:
    enum class State { Closed, Lost, Open };

    void tick();
    void update();

    std::unique_ptr<Timer> timer_;
    State state_ = State::Closed;
    // Whole seconds since the last valid frame; none before the first since opening.
    std::optional<int> answerAge_;
    int openAge_ = 0;
    int warningSeconds_ = 0;
    std::string text_ = kClosedText;
    bool warning_ = false;
};

} // namespace tl7r
