/*
 * Keeps a millisecond counter that moves only in advance(). Each timer registers itself with the
 * factory when created and takes itself off the list in its destructor, so the factory must
 * outlive its timers. advance() picks the earliest due timer, sets the clock to its due time and
 * calls its handler, which therefore sees the right now() and may start or stop timers.
 */
#pragma once

#include "core/platform/timer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tl7r::test {

// Timers on simulated time: nothing fires until the test advances the clock.
class SimTimers : public TimerFactory {
public:
    class SimTimer : public Timer {
    public:
        explicit SimTimer(SimTimers& owner) : owner_(owner) {}
        ~SimTimer() override { owner_.forget(this); }
        void setInterval(int milliseconds) override { interval_ = milliseconds; }
        int interval() const override { return interval_; }
        void start() override {
            active_ = true;
            // Starting a running timer again counts from now: with 100 ms, started at 0 and again
            // at 60, it fires at 160.
            due_ = owner_.now_ + interval_;
            order_ = owner_.nextOrder_++;
        }
        void stop() override { active_ = false; }
        bool isActive() const override { return active_; }
        void setHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

    private:
        friend class SimTimers;
        SimTimers& owner_;
        std::function<void()> handler_;
        int interval_ = 0;
        bool active_ = false;
        std::int64_t due_ = 0;
        std::uint64_t order_ = 0;
    };

    std::unique_ptr<Timer> createTimer() override {
        auto timer = std::make_unique<SimTimer>(*this);
        timers_.push_back(timer.get());
        return timer;
    }

    std::int64_t now() const { return now_; }

    // Fires, in time order, every timer due up to now + milliseconds.
    void advance(std::int64_t milliseconds) {
        const std::int64_t target = now_ + milliseconds;
        // The search is repeated after each handler, which may have changed the timers. A 30 ms
        // timer started at 0 fires at 30, 60 and 90 in advance(100), and the clock ends at 100.
        for (int fired = 0; SimTimer* timer = nextDue(target); ++fired) {
            if (fired > kRunawayLimit) {
                throw std::runtime_error("a timer keeps firing without time passing");
            }
            now_ = timer->due_;
            // Rearmed before the handler runs, so a stop() or start() in the handler has the last
            // word. The floor of 1 ms keeps a zero-interval timer from firing again at the same
            // moment.
            timer->due_ = now_ + std::max(timer->interval_, 1);
            timer->order_ = nextOrder_++;
            if (timer->handler_) {
                timer->handler_();
            }
        }
        now_ = target;
    }
    // What an idle event loop does: fire everything due now.
    void runPending() { advance(0); }

private:
    static constexpr int kRunawayLimit = 1000000;

    SimTimer* nextDue(std::int64_t target) const {
        SimTimer* best = nullptr;
        for (auto* timer : timers_) {
            // Timers due at the same moment fire in the order they were started or last rearmed.
            if (timer->active_ && timer->due_ <= target &&
                (best == nullptr || timer->due_ < best->due_ ||
                 (timer->due_ == best->due_ && timer->order_ < best->order_))) {
                best = timer;
            }
        }
        return best;
    }
    void forget(SimTimer* timer) { std::erase(timers_, timer); }

    std::vector<SimTimer*> timers_;
    std::int64_t now_ = 0;
    std::uint64_t nextOrder_ = 0;
};

} // namespace tl7r::test
