#include "core/protocol/request_builders.h"

#include "core/link/frame_codec.h"
#include "core/protocol/commands.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tl7r {

RequestBuilders::RequestBuilders(LinkBuffers& buffers, const UnitAddress& address, SerialLink& link,
                                 EchoFilter& echo)
    : buffers_(buffers), address_(address), link_(link), echo_(echo) {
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
    const std::size_t lrcIndex = kFirstDataIndex + static_cast<std::size_t>(dataLength);
    tx[lrcIndex] = CalcLrc(&tx[kAddressIndex], lrcIndex - kAddressIndex);
    tx[lrcIndex + 1] = kCR;
    tx[lrcIndex + 2] = kLF;
    return count;
}

void RequestBuilders::SendCommand(std::uint8_t cmd) {
    SendCommandData(cmd, nullptr, 0);
}

void RequestBuilders::SendCommandByte(std::uint8_t cmd, std::uint8_t value) {
    SendCommandData(cmd, &value, 1);
}

void RequestBuilders::SendCommandData(std::uint8_t cmd, const std::uint8_t* data, int length) {
    // The address is read first: a failed conversion leaves the buffer untouched.
    const std::uint8_t address = unitAddress();
    link_.SendFrame(LayOutRequest(address, cmd, data, length));
}

bool RequestBuilders::sendRequest(std::uint8_t address, std::uint8_t command,
                                  std::span<const std::uint8_t> data) {
    return link_.SendFrame(
        LayOutRequest(address, command, data.data(), static_cast<int>(data.size())));
}

} // namespace tl7r
