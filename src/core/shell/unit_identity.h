#pragma once

#include "core/protocol/answer.h"

#include <string>

namespace tl7r {

// What a unit says of itself in its answer to CMD81, as the user reads it. A field the answer
// is too short to carry reads kUnknown.
struct UnitIdentity {
    static constexpr const char* kUnknown = "???";

    std::string address = kUnknown;
    std::string firmwareDate = kUnknown;
    std::string version = kUnknown;
    std::string identifier = kUnknown;
    std::string fileName = kUnknown;

    bool operator==(const UnitIdentity&) const = default;
};

UnitIdentity DecodeUnitIdentity(const Answer& answer);

} // namespace tl7r
