#pragma once

#include <string>
#include <vector>

namespace tl7r {

struct PortDescription {
    std::string name;
    // What the system says the port is; may be empty.
    std::string description;
    std::string manufacturer;
    // A USB adapter's own serial number: finds it again under another name. Often empty.
    std::string serialNumber;
    // A name that stays when the adapter is plugged in again or into another socket
    // (Linux: /dev/serial/by-id/...); empty where the system gives none.
    std::string stableName;
};

// The serial ports the machine reports at this moment.
class PortEnumerator {
public:
    virtual ~PortEnumerator() = default;
    virtual std::vector<PortDescription> availablePorts() const = 0;
};

// For hosts that cannot list their ports.
class NoPortEnumerator : public PortEnumerator {
public:
    std::vector<PortDescription> availablePorts() const override { return {}; }
};

inline const PortEnumerator& noPortEnumerator() {
    static const NoPortEnumerator ports;
    return ports;
}

// The reported port a name means: its device name, its stable name, or the bare device
// name of a path ("ttyUSB0" for "/dev/ttyUSB0"). Null when none is listed.
const PortDescription* FindPort(const std::vector<PortDescription>& ports, const std::string& name);

} // namespace tl7r
