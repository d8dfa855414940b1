/*
 * Makes each timer as a new QtTimer owned by the caller.
 */
#include "app/platform/qt_timer_factory.h"

#include "app/platform/qt_timer.h"

namespace tl7r::app {

std::unique_ptr<Timer> QtTimerFactory::createTimer() {
    return std::make_unique<QtTimer>();
}

} // namespace tl7r::app
