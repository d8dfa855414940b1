#pragma once

#include "core/platform/prompts.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tl7r::test {

struct ShownPrompt {
    std::string caption;
    std::string text;
    PromptIcon icon = PromptIcon::None;
    bool question = false;
};

// Records every box; questions take scripted answers. whileOpen plays the
// nested event loop a real modal box runs.
class FakePrompts : public Prompts {
public:
    void message(const std::string& caption, const std::string& text, PromptIcon icon) override {
        shown.push_back({caption, text, icon, false});
        runNestedLoop();
    }
    bool question(const std::string& caption, const std::string& text, PromptIcon icon) override {
        shown.push_back({caption, text, icon, true});
        runNestedLoop();
        return nextAnswer();
    }

    void inform(const std::string& caption, const std::string& text, PromptIcon icon) override {
        shown.push_back({caption, text, icon, false});
    }
    // Answered at once from the script, or kept for the test to answer when holdAsks is set.
    void ask(const std::string& caption, const std::string& text, PromptIcon icon,
             std::function<void(bool)> answered) override {
        shown.push_back({caption, text, icon, true});
        if (holdAsks) {
            heldAsks.push_back(std::move(answered));
            return;
        }
        answered(nextAnswer());
    }
    void answerHeld(bool yes) {
        auto answered = std::move(heldAsks.front());
        heldAsks.pop_front();
        answered(yes);
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const auto& prompt : shown) {
            result.push_back(prompt.text);
        }
        return result;
    }

    std::vector<ShownPrompt> shown;
    std::deque<bool> answers;
    bool defaultAnswer = false;
    std::function<void()> whileOpen;
    bool holdAsks = false;
    std::deque<std::function<void(bool)>> heldAsks;

private:
    bool nextAnswer() {
        if (answers.empty()) {
            return defaultAnswer;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void runNestedLoop() {
        if (whileOpen) {
            auto loop = whileOpen; // the loop may open another box
            loop();
        }
    }
};

} // namespace tl7r::test
