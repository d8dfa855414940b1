#include "core/foundation/handler_guard.h"

#include <exception>

namespace tl7r {

void HandlerGuard::run(const std::function<void()>& handler) const {
    try {
        handler();
    } catch (const std::exception& error) {
        // Not modal: the handler may have been called from the receive path.
        prompts_.inform(kApplicationTitle, error.what(), PromptIcon::Error);
    }
}

std::function<void()> HandlerGuard::wrap(std::function<void()> handler) const {
    return [this, handler = std::move(handler)] { run(handler); };
}

std::function<void(bool)> HandlerGuard::wrapAnswer(std::function<void(bool)> handler) const {
    return [this, handler = std::move(handler)](bool yes) { run([&] { handler(yes); }); };
}

} // namespace tl7r
