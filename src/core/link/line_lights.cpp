/*
 * Each light pairs a bar with its own timer: an event lights the bar and restarts the timer, and
 * the timer's handler darkens the bar and stops the timer, so one event gives one flash.
 */
#include "core/link/line_lights.h"

namespace tl7r {
namespace {

std::unique_ptr<Timer> makeTimer(TimerFactory& timers, int milliseconds,
                                 std::function<void()> handler) {
    auto timer = timers.createTimer();
    timer->setInterval(milliseconds);
    timer->setHandler(std::move(handler));
    return timer;
}

} // namespace

// The handlers capture this, so the object must stay at one address while its timers can fire.
LineLights::LineLights(TimerFactory& timers)
    : RXBarTimer(makeTimer(timers, kRxTxMilliseconds, [this] { RXBarTimerTimer(); })),
      TXBarTimer(makeTimer(timers, kRxTxMilliseconds, [this] { TXBarTimerTimer(); })),
      CRCFailedTimer(makeTimer(timers, kCrcMilliseconds, [this] { CRCFailedTimerTimer(); })) {}

void LineLights::light(IndicatorBar& bar, Timer& timer) {
    bar.setPosition(IndicatorBar::kLit);
    timer.stop(); // restart, so the light lasts from the latest event
    timer.start();
}

void LineLights::dim(IndicatorBar& bar, Timer& timer) {
    bar.setPosition(IndicatorBar::kDark);
    timer.stop();
}

} // namespace tl7r
