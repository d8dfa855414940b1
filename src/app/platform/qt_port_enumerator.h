#pragma once

#include "core/platform/port_enumerator.h"

namespace tl7r::app {

// The serial ports QSerialPortInfo knows of: COM names on Windows, device paths elsewhere.
class QtPortEnumerator final : public PortEnumerator {
public:
    std::vector<PortDescription> availablePorts() const override;
};

} // namespace tl7r::app
