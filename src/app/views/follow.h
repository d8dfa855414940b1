#pragma once

#include "core/util/signal.h"

#include <QObject>
#include <QPointer>

#include <utility>

namespace tl7r::app {

// Connects a model signal to a view. The model's signals cannot be disconnected,
// so the slot goes quiet once the receiving widget is gone.
template <typename... Args, typename Slot>
void follow(Signal<Args...>& signal, QObject* receiver, Slot slot) {
    signal.connect([alive = QPointer<QObject>(receiver), slot = std::move(slot)](Args... args) {
        if (alive) {
            slot(args...);
        }
    });
}

} // namespace tl7r::app
