#pragma once

#include <functional>
#include <string>
#include <utility>

namespace tl7r {

enum class PromptIcon { None, Information, Warning, Error };

// Message boxes. message and question are modal and run a nested event loop; they
// belong to user actions that must wait for the answer before they go on. inform and
// ask return at once, so the line keeps being read while the box is open: everything
// that reacts to the unit uses them.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void message(const std::string& caption, const std::string& text, PromptIcon icon) = 0;
    // Yes and No buttons; true for Yes.
    virtual bool question(const std::string& caption, const std::string& text, PromptIcon icon) = 0;
    // Shown after the boxes already open, in the order asked.
    virtual void inform(const std::string& caption, const std::string& text, PromptIcon icon) = 0;
    // Yes and No; answered runs with true for Yes once the user has chosen.
    virtual void ask(const std::string& caption, const std::string& text, PromptIcon icon,
                     std::function<void(bool)> answered) = 0;
    // As ask, for what cannot be taken back: Enter and Esc choose No.
    virtual void askDefaultNo(const std::string& caption, const std::string& text, PromptIcon icon,
                              std::function<void(bool)> answered) {
        ask(caption, text, icon, std::move(answered));
    }
};

} // namespace tl7r
