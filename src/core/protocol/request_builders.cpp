/*
 * Builds requests in the link's transmit buffer and hands them over for sending. A request first
 * lights TX, then passes the loader guard, which may ask the user and send the unit back to work,
 * and only then is laid out and sent. The echo filter is told at construction which answers may
 * repeat their request, and is asked later whether a command needs a probe.
 */
#include "core/protocol/request_builders.h"

#include "core/foundation/handler_guard.h"
#include "core/link/frame_codec.h"
#include "core/protocol/commands.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tl7r {

RequestBuilders::RequestBuilders(Parts parts)
    : buffers_(parts.buffers), address_(parts.address), link_(parts.link), echo_(parts.echo),
      loaderMode_(parts.loaderMode), prompts_(parts.prompts), lights_(parts.lights) {
    for (const std::uint8_t command : cmd::kAnswerMayRepeatRequest) {
        echo_.setAnswerRepeatsRequest(command);
    }
}

std::optional<std::uint8_t> RequestBuilders::echoProbeFor(std::uint8_t command) const {
    if (!echo_.unsureOf(command)) {
        return std::nullopt;
    }
    return cmd::CMD50;
}

int RequestBuilders::LayOutRequest(std::uint8_t address, std::uint8_t cmd, const std::uint8_t* data,
                                   int length) {
    // A negative length counts as no data. The size is checked before the first write, so a
    // request too long throws and leaves the buffer as it was.
    const int dataLength = std::max(length, 0);
    const int count = dataLength + kRequestOverhead;
    if (static_cast<std::size_t>(count) > kTransmitBufferSize) {
        throw std::logic_error("request of " + std::to_string(dataLength) + " data bytes");
    }
    auto& tx = buffers_.transmit;
    tx[0] = kFrameStart;
    tx[kAddressIndex] = address;
    tx[kCommandIndex] = cmd;
    if (data != nullptr && dataLength > 0) {
        std::copy_n(data, dataLength, tx.begin() + static_cast<std::ptrdiff_t>(kFirstDataIndex));
    }
    // The LRC sits right behind the data and covers address, command and data, but not the ':' in
    // front.
    const std::size_t lrcIndex = kFirstDataIndex + static_cast<std::size_t>(dataLength);
    tx[lrcIndex] = CalcLrc(&tx[kAddressIndex], lrcIndex - kAddressIndex);
    tx[lrcIndex + 1] = kCR;
    tx[lrcIndex + 2] = kLF;
    return count;
}

bool RequestBuilders::sendRequest(std::uint8_t address, std::uint8_t command,
                                  std::span<const std::uint8_t> data) {
    lights_.lightTx();
    if (!passLoaderGuard()) {
        return false;
    }
    link_.SendFrame(LayOutRequest(address, command, data.data(), static_cast<int>(data.size())));
    return true;
}

// False only when the user declines. If the exit byte does not go out, the mode stays on: this
// request is still sent, and the next one asks again.
bool RequestBuilders::passLoaderGuard() {
    if (!loaderMode_.isOn()) {
        return true;
    }
    if (!prompts_.question(kMessageCaption,
                           "Блок КРТ находится в режиме загрузчика программ.\n"
                           "Перейте в рабочий режим?",
                           PromptIcon::None)) {
        return false;
    }
    // Only an 'E' that went out takes the unit back to work.
    if (link_.writeRaw(std::span(&kLoaderExitByte, 1))) {
        loaderMode_.set(false);
    }
    return true;
}

} // namespace tl7r
