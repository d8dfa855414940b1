#pragma once

#include <functional>
#include <memory>

namespace tl7r {

// A repeating timer on the one event thread. The core never sleeps: every delay is a timer.
// An interval of 0 fires as soon as the event loop is idle.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual int interval() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setHandler(std::function<void()> handler) = 0;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> createTimer() = 0;
};

} // namespace tl7r
