#pragma once

#include "core/link/echo_filter.h"
#include "core/link/link_buffers.h"
#include "core/link/serial_link.h"
#include "core/link/unit_address.h"
#include "core/protocol/exchange_engine.h"

#include <cstdint>
#include <span>

namespace tl7r {

// Lays out a request in the transmit buffer and sends it. The unit address is the
// link's at the moment of sending, so a change made by the address dialog or the
// address pick-up applies to the very next request.
class RequestBuilders : public RequestLine {
public:
    // Teaches echo which answers may repeat their request.
    RequestBuilders(LinkBuffers& buffers, const UnitAddress& address, SerialLink& link,
                    EchoFilter& echo);

    // Requests that wait for nothing: their answers, if any, are routed by answer byte.
    void SendCommand(std::uint8_t cmd);
    void SendCommandByte(std::uint8_t cmd, std::uint8_t value);
    // length <= 0 sends no data.
    void SendCommandData(std::uint8_t cmd, const std::uint8_t* data, int length);

    // Writes the layout for the given address and returns the count to pass to SendFrame.
    int LayOutRequest(std::uint8_t address, std::uint8_t cmd, const std::uint8_t* data, int length);
    // The low 8 bits of the link's address. Throws ConversionError when it is no number.
    std::uint8_t unitAddress() const override { return address_.byte(); }

    // RequestLine
    bool sendRequest(std::uint8_t address, std::uint8_t command,
                     std::span<const std::uint8_t> data) override;
    void purgeLine() override { link_.Purge(); }
    int baudRate() const override { return link_.baudRate(); }
    // The status request: it changes nothing, and its answer never looks like its request.
    std::optional<std::uint8_t> echoProbeFor(std::uint8_t command) const override;
    void echoProbeEnded() override { echo_.probeEnded(); }

private:
    LinkBuffers& buffers_;
    const UnitAddress& address_;
    SerialLink& link_;
    EchoFilter& echo_;
};

} // namespace tl7r
