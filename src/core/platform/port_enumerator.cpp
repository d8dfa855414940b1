#include "core/platform/port_enumerator.h"

#include <algorithm>

namespace tl7r {
namespace {

// "ttyUSB0" for "/dev/ttyUSB0"; a Windows name has no folder and stays as it is.
std::string bareName(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

const PortDescription* FindPort(const std::vector<PortDescription>& ports,
                                const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    const auto exact = std::find_if(ports.begin(), ports.end(), [&name](const auto& port) {
        return port.name == name || (!port.stableName.empty() && port.stableName == name);
    });
    if (exact != ports.end()) {
        return &*exact;
    }
    // A bare "ttyUSB0" typed by hand means the device the system lists as /dev/ttyUSB0;
    // a stable name's last part is no device name, so it is never matched this way.
    const auto bare = std::find_if(ports.begin(), ports.end(), [&name](const auto& port) {
        return bareName(port.name) == name;
    });
    return bare == ports.end() ? nullptr : &*bare;
}

} // namespace tl7r
