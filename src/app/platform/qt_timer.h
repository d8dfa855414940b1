/*
 * Wraps a QTimer behind the Timer interface: settings and start or stop go straight to it, and its
 * timeout runs the stored handler.
 */
#pragma once

#include "core/platform/timer.h"

#include <QTimer>

namespace tl7r::app {

class QtTimer final : public Timer {
public:
    QtTimer();
    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

    void setInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
    int interval() const override { return timer_.interval(); }
    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }
    // Replaces the earlier handler; with an empty function the timer still ticks but calls
    // nothing.
    void setHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    QTimer timer_;
    std::function<void()> handler_;
};

} // namespace tl7r::app
