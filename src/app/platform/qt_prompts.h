#pragma once

#include "core/platform/prompts.h"

namespace tl7r::app {

// Modal QMessageBox boxes over the window that is active at the moment.
class QtPrompts final : public Prompts {
public:
    void message(const std::string& caption, const std::string& text, PromptIcon icon) override;
    bool question(const std::string& caption, const std::string& text, PromptIcon icon) override;
};

} // namespace tl7r::app
