#pragma once

#include "core/link/link_buffers.h"
#include "core/link/serial_link.h"
#include "core/shell/status_bar_model.h"

#include <cstdint>

namespace tl7r {

// Lays out a request in the transmit buffer and sends it. The unit address is
// whatever status-bar panel 4 shows at the moment of sending, so a change made by
// the address dialog or the address pick-up applies to the very next request.
class RequestBuilders {
public:
    RequestBuilders(LinkBuffers& buffers, const StatusBarModel& statusBar, SerialLink& link)
        : buffers_(buffers), statusBar_(statusBar), link_(link) {}

    void SendCommand(std::uint8_t cmd);
    void SendCommandByte(std::uint8_t cmd, std::uint8_t value);
    // length <= 0 sends no data.
    void SendCommandData(std::uint8_t cmd, const std::uint8_t* data, int length);

    // For handlers that send through SendFrame themselves: writes the layout and
    // returns the count to pass on. Throws ConversionError when panel 4 holds no integer.
    int LayOutRequest(std::uint8_t cmd, const std::uint8_t* data, int length);
    // The low 8 bits of panel 4.
    std::uint8_t unitAddress() const;

private:
    LinkBuffers& buffers_;
    const StatusBarModel& statusBar_;
    SerialLink& link_;
};

} // namespace tl7r
