#pragma once

#include "core/foundation/form_model.h"
#include "core/protocol/answer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tl7r {

// The unit's identity: its address and the date, version, identifier and
// file name of its firmware, from the answer to CMD81.
class TfrmKRTInfo : public FormModel {
public:
    static constexpr std::uint8_t kCMD81 = 81;
    static constexpr const char* kUnknown = "???";

    TfrmKRTInfo() : FormModel("TfrmKRTInfo", "Информация о блоке КРТ") {}

    // Sends a request without data to the unit address of the moment.
    std::function<void(std::uint8_t command)> SendCommand;

    // The menu item: forget the last answer, ask again, show.
    void MMBOInfoClick();
    void Button1Click() { Hide(); }
    // Fills the values; leaves the window shown or hidden as it is.
    void HandleCMD81Answer(const Answer& answer);

    std::string lblKRTAddress = kUnknown;
    std::string lblDatePOKRT = kUnknown;
    std::string lblVerPOKRT = kUnknown;
    std::string lblIDPOKRT = kUnknown;
    std::string lblFilePOKRT = kUnknown;
};

} // namespace tl7r
