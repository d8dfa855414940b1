#pragma once

#include "core/foundation/form_model.h"
#include "core/foundation/handler_guard.h"
#include "core/shell/bus_scan.h"
#include "core/util/signal.h"

#include <string>
#include <vector>

namespace tl7r {

// "Поиск КРТ на линии": which addresses and speeds to ask, the scan's progress, the units it
// found, and the choice of one of them as the unit the configurator talks to.
class TfrmBusScan : public FormModel {
public:
    static constexpr const char* kAllAddresses = "0-255";

    // The line gives the speed the fields start with; closing the window cancels a scan.
    TfrmBusScan(BusScan& scan, const UnitLine& line, const HandlerGuard& guard);

    // The menu item: unless a scan runs, the fields start again from every address at the
    // line's speed; the window shows.
    void MMBusScanClick();
    void btnStartClick();
    void btnCancelClick();
    // Makes the selected unit the current one and closes the window.
    void btnChooseClick();
    void selectUnit(int row);

    bool scanning() const { return scan_.running(); }
    const std::vector<FoundUnit>& units() const { return scan_.found(); }
    int selectedUnit() const { return selected_; }
    // Addresses asked so far out of all, for a progress bar.
    std::size_t asked() const { return scan_.progress().asked; }
    std::size_t total() const { return scan_.progress().total; }

    // Fields, as typed.
    std::string edAddresses = kAllAddresses;
    std::string edBauds;
    std::string edWait;
    // The address and speed asked now, the units found so far, the time left; or how the
    // scan ended.
    std::string lblProgress;

    Signal<const FoundUnit&> unitChosen;

private:
    void showProgress();
    void showEnd(BusScan::Outcome outcome);

    BusScan& scan_;
    const UnitLine& line_;
    const HandlerGuard& guard_;
    int selected_ = -1;
};

} // namespace tl7r
