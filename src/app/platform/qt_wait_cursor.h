#pragma once

#include "core/platform/wait_cursor.h"

namespace tl7r::app {

// The application-wide override cursor, set at most once at a time.
class QtWaitCursor final : public WaitCursor {
public:
    QtWaitCursor() = default;
    QtWaitCursor(const QtWaitCursor&) = delete;
    QtWaitCursor& operator=(const QtWaitCursor&) = delete;
    ~QtWaitCursor() override;

    void show() override;
    void restore() override;

private:
    bool shown_ = false;
};

} // namespace tl7r::app
