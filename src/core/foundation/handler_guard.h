#pragma once

#include "core/platform/prompts.h"

#include <functional>

namespace tl7r {

inline constexpr const char* kApplicationTitle = "Конфигуратор ТЛ7Р::Влагомеры";
inline constexpr const char* kMessageCaption = "ТЛ7Р";

// The boundary of every event handler: an error abandons the rest of the handler,
// is shown under the application title, and the program goes on.
class HandlerGuard {
public:
    explicit HandlerGuard(Prompts& prompts) : prompts_(prompts) {}

    void run(const std::function<void()>& handler) const;
    // Wraps a handler so that whoever calls it later gets the same boundary.
    std::function<void()> wrap(std::function<void()> handler) const;
    // The same for what runs once the user has answered a question.
    std::function<void(bool)> wrapAnswer(std::function<void(bool)> handler) const;

private:
    Prompts& prompts_;
};

} // namespace tl7r
