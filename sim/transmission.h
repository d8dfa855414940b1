// What the unit puts on the line: a link frame, or one bare byte of the firmware loader.
#pragma once

#include "line_frames.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace tl7r::sim {

struct LoaderSignal {
    std::uint8_t byte = 0;

    bool operator==(const LoaderSignal&) const = default;
};

using Transmission = std::variant<Frame, LoaderSignal>;
using Transmissions = std::vector<Transmission>;

} // namespace tl7r::sim
