#pragma once

#include "core/util/signal.h"

#include <string>
#include <utility>

namespace tl7r {

// A window that is created once at start and then only shown and hidden.
class FormModel {
public:
    FormModel(std::string className, std::string caption)
        : className_(std::move(className)), caption_(std::move(caption)) {}
    virtual ~FormModel() = default;
    FormModel(const FormModel&) = delete;
    FormModel& operator=(const FormModel&) = delete;

    const std::string& className() const { return className_; }
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) {
        caption_ = std::move(caption);
        changed.notify();
    }
    bool visible() const { return visible_; }
    void Show() { setVisible(true); }
    void Hide() { setVisible(false); }
    // Asked before the user closes the window (its close button, Esc, the title bar): false
    // keeps it open.
    virtual bool CloseQuery() { return true; }
    // Values the user changed that the unit does not hold yet: asked before the program
    // ends, as before the window closes.
    virtual bool hasUnwrittenEdits() const { return false; }
    // The window's own close button: hides it once CloseQuery allows.
    void Close() {
        if (CloseQuery()) {
            Hide();
        }
    }

    Signal<> changed;

private:
    // The flag is set before the signal, so a listener already reads the new state; a repeated
    // Show or Hide stays silent.
    void setVisible(bool visible) {
        if (visible_ != visible) {
            visible_ = visible;
            changed.notify();
        }
    }

    std::string className_;
    std::string caption_;
    bool visible_ = false;
};

} // namespace tl7r
