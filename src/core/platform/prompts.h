#pragma once

#include <string>

namespace tl7r {

enum class PromptIcon { None, Information, Warning, Error };

// Modal boxes. They run a nested event loop, so timers and port events keep
// arriving while one is open.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void message(const std::string& caption, const std::string& text, PromptIcon icon) = 0;
    // Yes and No buttons; true for Yes.
    virtual bool question(const std::string& caption, const std::string& text, PromptIcon icon) = 0;
};

} // namespace tl7r
