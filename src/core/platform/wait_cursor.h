#pragma once

namespace tl7r {

// The busy pointer over all windows of the program. Showing it twice and
// restoring it once leaves the normal pointer: it is a state, not a stack.
class WaitCursor {
public:
    virtual ~WaitCursor() = default;
    // Also lets the windows repaint, so the pointer changes before a long wait.
    virtual void show() = 0;
    virtual void restore() = 0;
};

// For hosts without a pointer to change.
class NoWaitCursor : public WaitCursor {
public:
    void show() override {}
    void restore() override {}
};

inline WaitCursor& noWaitCursor() {
    static NoWaitCursor cursor;
    return cursor;
}

} // namespace tl7r
