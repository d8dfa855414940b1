#pragma once

#include "core/foundation/app_settings.h"
#include "core/foundation/status_bar_model.h"
#include "core/link/line_lights.h"
#include "core/link/link_buffers.h"
#include "core/link/loader_mode.h"
#include "core/platform/prompts.h"
#include "core/platform/serial_port.h"
#include "core/platform/timer.h"

#include <functional>
#include <memory>
#include <string>

namespace tl7r {

inline constexpr std::uint8_t kLoaderExitByte = 'E';
inline constexpr std::uint8_t kLoaderSignalByte = 'Y';
inline constexpr std::uint8_t kLoaderAcknowledgeByte = 0x40;

// What the user is told when a port does not open.
std::string PortOpenFailureText(const PortOpenResult& result);

// The port and the transmit path: opening, closing, sending a laid-out request and the
// loader-mode guard.
class SerialLink : public SerialPortListener {
public:
    struct Parts {
        SerialPort& port;
        Prompts& prompts;
        AppSettings& settings;
        StatusBarModel& statusBar;
        LoaderMode& loaderMode;
        LineLights& lights;
        LinkBuffers& buffers;
    };

    explicit SerialLink(Parts parts);
    ~SerialLink() override;

    bool OpenPort(const std::string& port, const std::string& baud);
    // Closes the port on purpose, unlike a loss: onPortClosed_ hears of it.
    void ClosePort();
    // Opens the port last opened again, at its speed; without a message when it fails.
    // A name given takes the place of the old one, in the settings too: the same adapter
    // under the name the system gave it this time.
    bool ReopenPort(const std::string& newName = {});
    // The port last opened, open or not.
    const std::string& portName() const { return openName_; }
    bool isOpen() const { return port_.isOpen(); }

    // count: positions of the layout from ':' through LF, i.e. data length + 6.
    // False when nothing was written: the user kept the unit in its loader.
    bool SendFrame(int count);
    void Purge();
    // The speed of the open port; 0 while none is open.
    int baudRate() const { return port_.isOpen() ? baudRate_ : 0; }
    // The unit's 'Y': it waits for 0x40 before it takes the programmer's data.
    void AcknowledgeLoaderSignal();

    // Set by the owner: where arriving bytes and a lost port are reported.
    std::function<void()> onBytesAvailable_;
    std::function<void()> onPortLost_;
    // Every frame the port took, ':' through CR LF: the echo filter and the line log hear it.
    std::function<void(const std::uint8_t*, std::size_t)> onFrameSent_;
    std::function<void()> onPortOpened_;
    std::function<void()> onPortClosed_;
    // The words of the one box about a lost port, for an owner that does something about
    // it; the default tells the user to choose the port again.
    std::function<std::string(const std::string& port, const std::string& reason)> lossText_;

    void onBytesAvailable() override;
    void onPortFault(const std::string& reason) override;

private:
    void closeHandle();
    bool send(const std::uint8_t* bytes, std::size_t count);
    bool passLoaderGuard();
    bool writeToPort(const std::uint8_t* bytes, std::size_t count);

    Parts parts_;
    SerialPort& port_;
    std::string openName_;
    int baudRate_ = 0;
    bool faultReported_ = false;
};

} // namespace tl7r
