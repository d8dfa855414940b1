#include "core/protocol/request_builders.h"

#include "core/link/frame_codec.h"
#include "core/shell/conversions.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tl7r {

std::uint8_t RequestBuilders::unitAddress() const {
    // 256 goes out as address 0: the unit only ever sees one byte.
    return static_cast<std::uint8_t>(
        static_cast<unsigned>(StrToInt(statusBar_.text(panel::kUnitAddress))) & 0xFFu);
}

int RequestBuilders::LayOutRequest(std::uint8_t cmd, const std::uint8_t* data, int length) {
    const int dataLength = std::max(length, 0);
    const int count = dataLength + kRequestOverhead;
    if (static_cast<std::size_t>(count) > kTransmitBufferSize) {
        throw std::logic_error("request of " + std::to_string(dataLength) + " data bytes");
    }
    // The address is read first: a failed conversion leaves the buffer untouched.
    const std::uint8_t address = unitAddress();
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
    link_.SendFrame(LayOutRequest(cmd, nullptr, 0));
}

void RequestBuilders::SendCommandByte(std::uint8_t cmd, std::uint8_t value) {
    link_.SendFrame(LayOutRequest(cmd, &value, 1));
}

void RequestBuilders::SendCommandData(std::uint8_t cmd, const std::uint8_t* data, int length) {
    link_.SendFrame(LayOutRequest(cmd, data, length));
}

} // namespace tl7r
