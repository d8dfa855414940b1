/*
 * Blanks the identity labels, submits CMD81 and shows the window without waiting; the answer is
 * decoded into the labels when it comes.
 */
#include "core/shell/krt_info_form.h"

#include "core/shell/unit_identity.h"

#include <utility>

namespace tl7r {

void TfrmKRTInfo::MMBOInfoClick() {
    // If no answer comes, the labels must not go on showing an earlier unit's values.
    lblKRTAddress = lblDatePOKRT = lblVerPOKRT = lblIDPOKRT = lblFilePOKRT = kUnknown;
    changed.notify();
    ExchangeRequest request;
    request.command = kCMD81;
    request.what = "Информация о блоке КРТ";
    request.onAnswer = [this](const Answer& answer) { HandleCMD81Answer(answer); };
    exchanges_.submit(std::move(request));
    Show();
}

void TfrmKRTInfo::HandleCMD81Answer(const Answer& answer) {
    const UnitIdentity identity = DecodeUnitIdentity(answer);
    lblKRTAddress = identity.address;
    lblDatePOKRT = identity.firmwareDate;
    lblVerPOKRT = identity.version;
    lblIDPOKRT = identity.identifier;
    lblFilePOKRT = identity.fileName;
    changed.notify();
}

} // namespace tl7r
