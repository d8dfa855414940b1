/*
 * Runs a handler and shows any std::exception it throws in an error box; wrapped handlers keep
 * this guard's address, so it must outlive them.
 */
#include "core/shell/handler_guard.h"

#include <exception>

namespace tl7r {

void HandlerGuard::run(const std::function<void()>& handler) const {
    try {
        handler();
    } catch (const std::exception& error) {
        prompts_.message(kApplicationTitle, error.what(), PromptIcon::Error);
    }
}

std::function<void()> HandlerGuard::wrap(std::function<void()> handler) const {
    return [this, handler = std::move(handler)] { run(handler); };
}

} // namespace tl7r
