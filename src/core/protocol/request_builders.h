#pragma once

#include "core/link/echo_filter.h"
#include "core/link/line_lights.h"
#include "core/link/link_buffers.h"
#include "core/link/loader_mode.h"
#include "core/link/serial_link.h"
#include "core/link/unit_address.h"
#include "core/platform/prompts.h"
#include "core/protocol/exchange_engine.h"

#include <cstdint>
#include <span>

namespace tl7r {

// Lays out a request in the transmit buffer and sends it. The unit address is the
// link's at the moment of sending, so a change made by the address dialog or the
// address pick-up applies to the very next request. While the unit sits in its loader,
// every request first asks to take it back to work.
class RequestBuilders : public RequestLine {
public:
    struct Parts {
        LinkBuffers& buffers;
        const UnitAddress& address;
        SerialLink& link;
        // Taught which answers may repeat their request.
        EchoFilter& echo;
        LoaderMode& loaderMode;
        Prompts& prompts;
        // TX flashes for every request, one that stays unsent too.
        LineLights& lights;
    };

    explicit RequestBuilders(Parts parts);

    // Writes the layout for the given address and returns the count to pass to SendFrame.
    int LayOutRequest(std::uint8_t address, std::uint8_t cmd, const std::uint8_t* data, int length);
    // The low 8 bits of the link's address. Throws ConversionError when it is no number.
    std::uint8_t unitAddress() const override { return address_.byte(); }

    // RequestLine. False when the user keeps the unit in its loader: nothing went out.
    bool sendRequest(std::uint8_t address, std::uint8_t command,
                     std::span<const std::uint8_t> data) override;
    void purgeLine() override { link_.Purge(); }
    int baudRate() const override { return link_.baudRate(); }
    int roundTripMs() const override { return link_.roundTripMs(); }
    // The status request: it changes nothing, and its answer never looks like its request.
    std::optional<std::uint8_t> echoProbeFor(std::uint8_t command) const override;
    void echoProbeEnded() override { echo_.probeEnded(); }

private:
    bool passLoaderGuard();

    LinkBuffers& buffers_;
    const UnitAddress& address_;
    SerialLink& link_;
    EchoFilter& echo_;
    LoaderMode& loaderMode_;
    Prompts& prompts_;
    LineLights& lights_;
};

} // namespace tl7r
