/*
 * Splits a port name into kind, host and port number, or leaves a reason in error. Checks run from
 * left to right and the first failure returns, so a refused address may be only partly filled in.
 */
#include "core/link/port_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tl7r {
namespace {

constexpr const char* kSchemeMark = "://";
constexpr unsigned kLastPort = 65535;

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The address keeps the kind set so far, so a refused gateway name still counts as network() and
// is not mistaken for a device.
PortAddress refused(PortAddress address, const std::string& name, const std::string& why) {
    address.error = "неверный адрес порта " + name + ": " + why;
    return address;
}

} // namespace

PortAddress ParsePortAddress(const std::string& name) {
    PortAddress address;
    const auto mark = name.find(kSchemeMark);
    if (mark == std::string::npos) {
        return address;
    }
    const std::string scheme = lowerCase(name.substr(0, mark));
    if (scheme == "tcp") {
        address.kind = PortKind::Tcp;
    } else if (scheme == "rfc2217") {
        address.kind = PortKind::Rfc2217;
    } else {
        // Still a gateway's name: opening it as a device would only say "not found".
        address.kind = PortKind::Tcp;
        return refused(address, name, "поддерживаются только tcp:// и rfc2217://");
    }
    std::string rest = name.substr(mark + 3);
    if (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    std::string portText;
    if (rest.starts_with('[')) {
        // [::1]:4000: the colons of an IPv6 address are not the port's.
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            return refused(address, name, "нет закрывающей скобки ]");
        }
        // For [::1]:4000 close is 4, so the host is the three characters ::1 and the port text
        // starts at close + 2. With nothing after the bracket, or only a colon, the port text is
        // empty and is refused below.
        address.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size() && rest[close + 1] != ':') {
            return refused(address, name, "после ] ожидается :порт");
        }
        portText = close + 1 < rest.size() ? rest.substr(close + 2) : std::string();
    } else {
        // The last colon splits, so an unbracketed ::1:4000 leaves ::1 as host, whose remaining
        // colons give it away.
        const auto colon = rest.rfind(':');
        address.host = rest.substr(0, colon == std::string::npos ? rest.size() : colon);
        portText = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (address.host.find(':') != std::string::npos) {
            return refused(address, name, "адрес IPv6 пишется в скобках: [::1]:порт");
        }
    }
    if (address.host.empty()) {
        return refused(address, name, "не указан узел");
    }
    if (portText.empty()) {
        return refused(address, name, "не указан номер порта (узел:порт)");
    }
    unsigned number = 0;
    const char* end = portText.data() + portText.size();
    const auto [ptr, ec] = std::from_chars(portText.data(), end, number);
    // Requiring ptr == end turns down 4000x, and from_chars itself takes no sign or leading space.
    // 65536 parses but exceeds the limit, while a number too big for unsigned comes back as an
    // error in ec.
    if (ec != std::errc{} || ptr != end || number == 0 || number > kLastPort) {
        return refused(address, name, "номер порта должен быть от 1 до 65535");
    }
    address.port = static_cast<std::uint16_t>(number);
    return address;
}

} // namespace tl7r
