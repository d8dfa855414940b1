#pragma once

#include <string>
#include <vector>

namespace tl7r {

struct PortDescription {
    std::string name;
    // What the system says the port is; may be empty.
    std::string description;
};

// The serial ports the machine reports at this moment.
class PortEnumerator {
public:
    virtual ~PortEnumerator() = default;
    virtual std::vector<PortDescription> availablePorts() const = 0;
};

} // namespace tl7r
