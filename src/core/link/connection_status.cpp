#include "core/link/connection_status.h"

namespace tl7r {

ConnectionStatus::ConnectionStatus(TimerFactory& timers) : timer_(timers.createTimer()) {
    timer_->setInterval(kTickMs);
    timer_->setHandler([this] { tick(); });
}

void ConnectionStatus::portOpened() {
    state_ = State::Open;
    answerAge_.reset();
    openAge_ = 0;
    timer_->start();
    update();
}

void ConnectionStatus::portClosed() {
    state_ = State::Closed;
    timer_->stop();
    update();
}

void ConnectionStatus::portLost() {
    state_ = State::Lost;
    timer_->stop();
    update();
}

void ConnectionStatus::frameReceived() {
    if (state_ != State::Open) {
        return;
    }
    answerAge_ = 0;
    // Counting from the frame itself keeps the age exact to the second; under a steady
    // stream of frames the tick never comes and the age stays 0, as it should.
    timer_->start();
    update();
}

void ConnectionStatus::setWarningSeconds(int seconds) {
    warningSeconds_ = seconds;
    update();
}

void ConnectionStatus::tick() {
    ++openAge_;
    if (answerAge_) {
        ++*answerAge_;
    }
    update();
}

void ConnectionStatus::update() {
    std::string text;
    bool warning = false;
    switch (state_) {
    case State::Closed:
        text = kClosedText;
        break;
    case State::Lost:
        text = kLostText;
        warning = true;
        break;
    case State::Open:
        text = answerAge_ ? "ответ " + std::to_string(*answerAge_) + " с назад" : kNoAnswerText;
        warning = (answerAge_ ? *answerAge_ : openAge_) > warningSeconds_;
        break;
    }
    if (text != text_ || warning != warning_) {
        text_ = std::move(text);
        warning_ = warning;
        changed.notify();
    }
}

} // namespace tl7r
