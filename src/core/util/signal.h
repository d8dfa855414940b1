#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tl7r {

// Lets a view follow a presentation model without the model knowing the view.
template <typename... Args> class Signal {
public:
    void connect(std::function<void(Args...)> observer) {
        observers_.push_back(std::move(observer));
    }
    // Lets a sender skip building what nobody would hear.
    bool empty() const { return observers_.empty(); }
    void notify(Args... args) const {
        for (const auto& observer : observers_) {
            observer(args...);
        }
    }

private:
    std::vector<std::function<void(Args...)>> observers_;
};

} // namespace tl7r
