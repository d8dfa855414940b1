#pragma once

#include "core/platform/prompts.h"

#include <QMessageBox>
#include <QPointer>

#include <QWidget>

#include <deque>
#include <functional>
#include <string>

namespace tl7r::app {

// The window a box or a file dialog of the core's belongs to. Views name the window whose
// control the user has just used; a box opens over it, centred on it, and stays above it.
void setAskingWindow(QWidget* window);
QWidget* promptOwner();

// QMessageBox boxes over the window that asks. The modal ones run their own loop; the
// others are shown one after another without holding up the caller.
class QtPrompts final : public Prompts {
public:
    void message(const std::string& caption, const std::string& text, PromptIcon icon) override;
    bool question(const std::string& caption, const std::string& text, PromptIcon icon) override;
    void inform(const std::string& caption, const std::string& text, PromptIcon icon) override;
    void ask(const std::string& caption, const std::string& text, PromptIcon icon,
             std::function<void(bool)> answered) override;
    void askDefaultNo(const std::string& caption, const std::string& text, PromptIcon icon,
                      std::function<void(bool)> answered) override;

    // The box on screen that did not block its caller, if any: tests close it.
    QMessageBox* openBox() const { return open_; }

private:
    struct Pending {
        std::string caption;
        std::string text;
        PromptIcon icon = PromptIcon::None;
        bool question = false;
        bool defaultNo = false;
        std::function<void(bool)> answered;
    };

    void showNext();

    std::deque<Pending> pending_;
    QPointer<QMessageBox> open_;
};

} // namespace tl7r::app
