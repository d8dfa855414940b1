/*
 * Turns the typed addresses, speeds and wait into a BusScanPlan, hands it to the scan and shows
 * how the scan goes. btnStartClick checks the fields and starts the scan; from then on the scan's
 * own signals drive the window, through showProgress while it runs and showEnd when it stops. The
 * found units stay in the scan, and the window keeps a row number into that list, which selectUnit
 * sets and btnChooseClick turns into a unit for the unitChosen listeners.
 */
#include "core/shell/bus_scan_form.h"

#include "core/foundation/handler_error.h"

#include <utility>

namespace tl7r {
namespace {

constexpr int kHighestAddress = 255;
constexpr int kHighestBaud = 4'000'000;
constexpr int kMaxWaitMs = 60'000;

std::string foundText(std::size_t count) {
    return "найдено КРТ: " + std::to_string(count);
}

} // namespace

TfrmBusScan::TfrmBusScan(BusScan& scan, const UnitLine& line, const HandlerGuard& guard)
    : FormModel("TfrmBusScan", "Поиск КРТ на линии"),
      edWait(std::to_string(BusScanPlan::kDefaultMarginMs)), scan_(scan), line_(line),
      guard_(guard) {
    scan_.started.connect([this] {
        // The old row number must not carry over: it would point into the new scan's list.
        selected_ = -1;
        showProgress();
    });
    scan_.progressed.connect([this] { showProgress(); });
    scan_.finished.connect([this](BusScan::Outcome outcome) { showEnd(outcome); });
    // Hiding is noticed here through the change signal, so a scan does not go on behind a hidden
    // window; while the window is visible this does nothing.
    changed.connect([this] {
        if (!visible() && scan_.running()) {
            scan_.cancel();
        }
    });
}

void TfrmBusScan::MMBusScanClick() {
    if (!scan_.running()) {
        edAddresses = kAllAddresses;
        // Without a positive line speed edBauds keeps the text it had.
        if (line_.baudRate() > 0) {
            edBauds = std::to_string(line_.baudRate());
        }
        changed.notify();
    }
    Show();
}

void TfrmBusScan::btnStartClick() {
    guard_.run([this] {
        if (scan_.running()) {
            return;
        }
        const auto addresses = ParseNumberList(edAddresses, 0, kHighestAddress);
        if (!addresses) {
            throw HandlerError("Адреса: ожидаются числа от 0 до 255 и их диапазоны, например "
                               "1-20,33; введено \"" +
                               edAddresses + "\".");
        }
        // A range of speeds would be thousands of them.
        const auto bauds = edBauds.find('-') == std::string::npos
                               ? ParseNumberList(edBauds, 1, kHighestBaud)
                               : std::nullopt;
        // A dash gives nullopt just as a bad number does, so 9600-19200 ends in this message too.
        if (!bauds) {
            throw HandlerError("Скорости: ожидаются скорости через запятую, например "
                               "9600,19200; введено \"" +
                               edBauds + "\".");
        }
        const auto wait = ParseNumberList(edWait, 0, kMaxWaitMs);
        // The list parser also takes several values, so 100,200 parses and is refused here by its
        // size.
        if (!wait || wait->size() != 1) {
            throw HandlerError("Ожидание: ожидается число миллисекунд от 0 до 60000; введено \"" +
                               edWait + "\".");
        }
        // Checked after the fields, so a typing mistake is named first.
        if (!line_.isOpen()) {
            throw HandlerError("Порт не открыт: выберите порт в окне \"Терминал\".");
        }
        BusScanPlan plan;
        plan.bauds = *bauds;
        for (const int address : *addresses) {
            plan.addresses.push_back(static_cast<std::uint8_t>(address));
        }
        plan.marginMs = wait->front();
        scan_.start(std::move(plan));
    });
}

void TfrmBusScan::btnCancelClick() {
    scan_.cancel();
}

void TfrmBusScan::selectUnit(int row) {
    // A row outside the found list becomes -1, no selection: with three units, rows 0 to 2 are
    // kept and 3 gives -1.
    selected_ = row >= 0 && static_cast<std::size_t>(row) < scan_.found().size() ? row : -1;
    changed.notify();
}

void TfrmBusScan::btnChooseClick() {
    if (scan_.running() || selected_ < 0 ||
        static_cast<std::size_t>(selected_) >= scan_.found().size()) {
        return;
    }
    // A copy, so the listeners keep a whole unit even if what they do alters the found list.
    const FoundUnit unit = scan_.found()[static_cast<std::size_t>(selected_)];
    guard_.run([this, &unit] { unitChosen.notify(unit); });
    Hide();
}

void TfrmBusScan::showProgress() {
    const BusScan::Progress& progress = scan_.progress();
    // Rounds up to whole seconds: 1001 ms gives 2 and 1000 gives 1.
    const int secondsLeft = (progress.msLeft + 999) / 1000;
    lblProgress = "Адрес " + std::to_string(progress.address) + ", " +
                  std::to_string(progress.baud) + " бит/с; " + foundText(progress.found) +
                  "; осталось около " + std::to_string(secondsLeft) + " с";
    changed.notify();
}

void TfrmBusScan::showEnd(BusScan::Outcome outcome) {
    const std::string found = foundText(scan_.found().size());
    switch (outcome) {
    case BusScan::Outcome::Done:
        lblProgress = "Поиск завершён, " + found;
        break;
    case BusScan::Outcome::Cancelled:
        lblProgress = "Поиск отменён, " + found;
        break;
    case BusScan::Outcome::PortLost:
        lblProgress = "Поиск прерван: связь с портом потеряна; " + found;
        break;
    case BusScan::Outcome::PortFailed:
        lblProgress = "Поиск прерван: порт не открылся на одной из скоростей; " + found;
        break;
    }
    changed.notify();
}

} // namespace tl7r
