// What the PC's receiver makes of the bus when it does not carry one clean transmission:
// several units talking at once, or a unit sending at another speed than the PC listens at.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tl7r::sim {

// Characters the later units lag behind the first: each unit waits out its own turnaround
// after the request before its driver takes the line.
constexpr std::size_t collisionLagChars = 2;

// The bytes the PC receives when the units send `texts` on the same request, the first at
// once and the others collisionLagChars characters later. Where drivers fight, the line
// carries the wired-AND of the characters on it (idle is all ones). The PC sees one frame:
// it opens with the first unit's ':' and ends with the later units' CR LF, and what lies
// between fails the check even when the units say the same, as its last characters are the
// first unit's CR LF over the others' digits.
std::string collide(const std::vector<std::string>& texts);

// What a PC listening at another baud rate receives of bytes sent: framing errors read as
// bytes with the top bit set, never a ':' or a digit, so nothing of it passes for a frame.
std::string atWrongSpeed(std::string_view bytes);

} // namespace tl7r::sim
