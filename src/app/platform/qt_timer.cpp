#include "app/platform/qt_timer.h"

namespace tl7r::app {

QtTimer::QtTimer() {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        // A copy, so a handler that installs another handler does not destroy itself mid-call.
        const auto handler = handler_;
        if (handler) {
            handler();
        }
    });
}

} // namespace tl7r::app
