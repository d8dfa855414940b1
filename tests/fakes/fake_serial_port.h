/*
 * Plays a serial line in memory. Bytes the test feeds in wait in a queue, the listener is told of
 * them inside the same call, and read() drains the queue in arrival order. Whatever the code under
 * test writes piles up until the test takes it. Failures are switches that stay in force until the
 * test turns them back.
 */
#pragma once

#include "core/platform/serial_port.h"

#include <deque>
#include <string>
#include <vector>

namespace tl7r::test {

// A port whose line the test plays: feed bytes in, read what was written, script failures.
class FakeSerialPort : public SerialPort {
public:
    PortOpenResult open(const std::string& name, int baudRate) override {
        openCalls.push_back(name + "@" + std::to_string(baudRate));
        open_ = !refuseOpen;
        // A refused open also leaves a port that was open before reported as closed.
        return open_ ? PortOpenResult{} : PortOpenResult{openFailure, "scripted"};
    }
    void close() override {
        open_ = false;
        ++closeCount;
    }
    bool isOpen() const override { return open_; }
    int roundTripMs() const override { return roundTrip; }
    std::size_t read(std::uint8_t* buffer, std::size_t maxBytes) override {
        std::size_t count = 0;
        while (count < maxBytes && !input_.empty()) {
            buffer[count++] = input_.front();
            input_.pop_front();
        }
        return count;
    }
    bool write(const std::uint8_t* bytes, std::size_t count) override {
        if (failWrites) {
            return false;
        }
        written.append(reinterpret_cast<const char*>(bytes), count);
        return true;
    }
    void purge() override {
        input_.clear();
        ++purgeCount;
    }
    void setListener(SerialPortListener* listener) override { listener_ = listener; }

    // The unit sends: bytes arrive and the port says so.
    void feed(const std::string& bytes) {
        // Queued before the listener is told, so a read from inside onBytesAvailable already finds
        // the bytes. Without a listener they stay queued until someone reads or purges.
        input_.insert(input_.end(), bytes.begin(), bytes.end());
        if (listener_ != nullptr) {
            listener_->onBytesAvailable();
        }
    }
    // The adapter is pulled out.
    void unplug(const std::string& reason) {
        if (listener_ != nullptr) {
            listener_->onPortFault(reason);
        }
    }
    std::string takeWritten() {
        std::string text;
        // The swap leaves `written` empty, so each call returns only what was sent since the last
        // one.
        text.swap(written);
        return text;
    }

    bool refuseOpen = false;
    PortOpenFailure openFailure = PortOpenFailure::Busy;
    // What a gateway link would add to every wait.
    int roundTrip = 0;
    bool failWrites = false;
    std::vector<std::string> openCalls;
    std::string written;
    int purgeCount = 0;
    int closeCount = 0;

private:
    bool open_ = false;
    std::deque<std::uint8_t> input_;
    SerialPortListener* listener_ = nullptr;
};

} // namespace tl7r::test
