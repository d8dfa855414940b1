// How the unit fills the answers whose content the configurator does not look at: the
// acknowledgements of writes and the channel or page byte beside a signature or a table page.
// Firmware versions differ there, and the configurator has to take each of them.
#pragma once

#include "line_frames.h"

#include <string>
#include <string_view>

namespace tl7r::sim {

enum class AckForm {
    Full, // the acknowledgement carries the channel, table and page of its request
    None, // the answer byte alone; open bytes of read answers are 0
    Page, // the page number (CMD59) or channel alone; open bytes are off by one
    Echo, // the request's data again, so the answer frame equals the request frame
};

// Throws std::invalid_argument for a name that is no form.
AckForm parseAckForm(std::string_view name);

std::string ackFormHelp();

// The answer as a unit of the given form sends it, from the answer it sends in full form.
// Error answers and the answers of other commands pass unchanged.
Frame shapeAnswer(AckForm form, const Frame& request, Frame answer);

} // namespace tl7r::sim
