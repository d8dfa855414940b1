#pragma once

#include "core/foundation/form_model.h"
#include "core/protocol/answer.h"
#include "core/protocol/exchange_engine.h"

#include <cstdint>
#include <string>

namespace tl7r {

// The unit's identity: its address and the date, version, identifier and
// file name of its firmware, from the answer to CMD81.
class TfrmKRTInfo : public FormModel {
public:
    static constexpr std::uint8_t kCMD81 = 81;
    static constexpr const char* kUnknown = "???";

    // Asks the unit at the address of the moment.
    explicit TfrmKRTInfo(Exchanges& exchanges)
        : FormModel("TfrmKRTInfo", "Информация о блоке КРТ"), exchanges_(exchanges) {}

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

private:
    Exchanges& exchanges_;
};

} // namespace tl7r
