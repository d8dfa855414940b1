#pragma once

#include <cstdint>
#include <string>

namespace tl7r {

// How a port name reaches the unit: a device of this machine, or a serial-to-Ethernet gateway
// that passes the bytes as they are (tcp://host:port) or also takes the line settings from us
// (rfc2217://host:port, the Telnet com port option).
enum class PortKind { Device, Tcp, Rfc2217 };

struct PortAddress {
    PortKind kind = PortKind::Device;
    // Of a gateway; an IPv6 address without its brackets.
    std::string host;
    std::uint16_t port = 0;
    // Why a gateway's name cannot be used, in the user's words; empty when it can (always for
    // a device name).
    std::string error;

    bool network() const { return kind != PortKind::Device; }
    bool ok() const { return error.empty(); }
};

// A name with "://" names a gateway; anything else is a device, passed on untouched.
PortAddress ParsePortAddress(const std::string& name);

} // namespace tl7r
