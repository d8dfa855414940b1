/*
 * Prints the core's prompts as console lines and answers each question with No on the spot. inform
 * and ask go through message and question, so the wording of the output is decided in those two.
 */
#include "cli/console_prompts.h"

namespace tl7r::cli {

namespace {

constexpr const char* prefix = "tl7r-cli: ";
constexpr const char* declined = " - No";

} // namespace

// Captions only name the window a box would have had; the text stands alone.
void ConsolePrompts::message(const std::string&, const std::string& text, PromptIcon) {
    out_ << prefix << text << std::endl;
}

bool ConsolePrompts::question(const std::string&, const std::string& text, PromptIcon) {
    out_ << prefix << text << declined << std::endl;
    return false;
}

void ConsolePrompts::inform(const std::string& caption, const std::string& text, PromptIcon icon) {
    message(caption, text, icon);
}

void ConsolePrompts::ask(const std::string& caption, const std::string& text, PromptIcon icon,
                         std::function<void(bool)> answered) {
    const bool yes = question(caption, text, icon);
    // The callback runs before ask returns. An empty one is skipped, since calling an empty
    // std::function throws.
    if (answered) {
        answered(yes);
    }
}

} // namespace tl7r::cli
