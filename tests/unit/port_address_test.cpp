/*
 * Checks how ParsePortAddress() sorts a port name into a device or a network gateway, and how it
 * refuses a bad gateway name. A good name yields kind, host and port with ok() true; a bad one
 * yields an error text for the user.
 */
#include "core/link/port_address.h"

#include <gtest/gtest.h>

#include <string>

namespace tl7r {
namespace {

// A name without a scheme is a device, with empty host and port 0. The scheme may be in capitals,
// IPv6 brackets are stripped from the host, and a closing slash is ignored. Ports 1 and 65535 are
// the accepted ends.
TEST(PortAddressTest, NamesAreReadAsDevicesOrGateways) {
    const struct Case {
        std::string name;
        PortKind kind;
        std::string host;
        unsigned port;
    } cases[] = {
        {"/dev/ttyUSB0", PortKind::Device, "", 0},
        {"ttyUSB0", PortKind::Device, "", 0},
        {"COM3", PortKind::Device, "", 0},
        {"tcp://127.0.0.1:4001", PortKind::Tcp, "127.0.0.1", 4001},
        {"TCP://gateway.local:1", PortKind::Tcp, "gateway.local", 1},
        {"rfc2217://10.0.0.7:65535", PortKind::Rfc2217, "10.0.0.7", 65535},
        {"rfc2217://[::1]:2217/", PortKind::Rfc2217, "::1", 2217},
    };
    for (const auto& c : cases) {
        const PortAddress address = ParsePortAddress(c.name);
        EXPECT_TRUE(address.ok()) << c.name << ": " << address.error;
        EXPECT_EQ(address.kind, c.kind) << c.name;
        EXPECT_EQ(address.host, c.host) << c.name;
        EXPECT_EQ(address.port, c.port) << c.name;
    }
}

// IPv6 needs brackets, because in "::1:4001" the port cannot be told from the address.
TEST(PortAddressTest, AMalformedGatewayNameIsRefusedWithTheReason) {
    const struct Case {
        std::string name;
        std::string why;
    } cases[] = {
        {"tcp://host", "не указан номер порта"},
        {"tcp://host:", "не указан номер порта"},
        {"tcp://:4001", "не указан узел"},
        {"rfc2217://host:0", "от 1 до 65535"},
        {"rfc2217://host:65536", "от 1 до 65535"},
        {"tcp://host:40x", "от 1 до 65535"},
        {"tcp://::1:4001", "в скобках"},
        {"tcp://[::1", "скобки"},
        {"udp://host:4001", "tcp:// и rfc2217://"},
    };
    for (const auto& c : cases) {
        const PortAddress address = ParsePortAddress(c.name);
        // A refused name still counts as a network one, even with an unknown scheme, so it is not
        // mistaken for a device.
        EXPECT_TRUE(address.network()) << c.name;
        EXPECT_NE(address.error.find(c.why), std::string::npos) << c.name << ": " << address.error;
        // The message must quote the name as typed.
        EXPECT_NE(address.error.find(c.name), std::string::npos) << c.name;
    }
}

} // namespace
} // namespace tl7r
