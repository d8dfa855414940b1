// What the core would show in a box, as lines on the console.
#pragma once

#include "core/platform/prompts.h"

#include <functional>
#include <ostream>
#include <string>

namespace tl7r::cli {

// Nobody sits at a script to answer: every question is answered No, so the core never
// takes a step the command did not ask for (such as taking the unit out of its loader).
class ConsolePrompts final : public Prompts {
public:
    explicit ConsolePrompts(std::ostream& out) : out_(out) {}

    void message(const std::string& caption, const std::string& text, PromptIcon icon) override;
    bool question(const std::string& caption, const std::string& text, PromptIcon icon) override;
    void inform(const std::string& caption, const std::string& text, PromptIcon icon) override;
    void ask(const std::string& caption, const std::string& text, PromptIcon icon,
             std::function<void(bool)> answered) override;

private:
    std::ostream& out_;
};

} // namespace tl7r::cli
