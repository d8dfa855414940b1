/*
 * Walks a plan of speeds and addresses with one request on the line at a time. step picks what
 * comes next: a unit that answered late, the next address, the next speed or the end. ask and
 * identify send the requests, and their callbacks record what was heard and go back to step
 * through a timer. addressIndex_ and baudIndex_ hold the position, and askSerial_ lets callbacks
 * of abandoned requests be ignored. Every ending of a started scan goes through finish, which
 * restores the speed where that is wanted and then notifies.
 */
#include "core/shell/bus_scan.h"

#include "core/foundation/conversions.h"
#include "core/protocol/commands.h"

#include <algorithm>
#include <utility>

namespace tl7r {
namespace {

// The status request carries no data; its answer carries the mask of polled channels.
constexpr std::size_t kStatusAnswerData = 1;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<int> wholeNumber(const std::string& text) {
    const std::string digits = trimmed(text);
    // Testing for digits first refuses an empty part and signs, so "+5" is no number here,
    // whatever TryStrToInt would accept.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    if (!TryStrToInt(digits, value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string FoundUnit::description() const {
    // A collision is recorded without an identity, so it has to be tested before the missing
    // identity is.
    if (collision) {
        return kCollisionText;
    }
    if (!identity) {
        return "нет ответа на запрос информации";
    }
    return "прошивка " + identity->identifier + ", версия " + identity->version + " от " +
           identity->firmwareDate;
}

// "1-3, 2,7" gives 1, 2, 3, 7. One bad part, such as "20-1" or "1-2-3", refuses the whole text.
std::optional<std::vector<int>> ParseNumberList(const std::string& text, int low, int high) {
    std::vector<int> numbers;
    std::size_t begin = 0;
    // The comparison includes the end of the text, so an empty text and the empty part after a
    // trailing comma are looked at and refused: "5," is no list.
    while (begin <= text.size()) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        const std::string part = text.substr(begin, comma - begin);
        const std::size_t dash = part.find('-');
        const auto first = wholeNumber(part.substr(0, dash));
        const auto last = dash == std::string::npos ? first : wholeNumber(part.substr(dash + 1));
        // first <= last is required as well, so testing the low end of first and the high end of
        // last bounds the whole range.
        if (!first || !last || *first < low || *last > high || *first > *last) {
            return std::nullopt;
        }
        for (int n = *first; n <= *last; ++n) {
            if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) {
                numbers.push_back(n);
            }
        }
        begin = comma + 1;
    }
    return numbers;
}

BusScan::BusScan(Parts parts)
    : parts_(std::move(parts)), stepTimer_(parts_.timers.createTimer()),
      self_(std::make_shared<BusScan*>(this)) {
    stepTimer_->setInterval(0);
    stepTimer_->setHandler([this] {
        // Makes the timer fire once. It is stopped before step runs, so that a restart made during
        // step is kept.
        stepTimer_->stop();
        step();
    });
    const std::weak_ptr<BusScan*> self = self_;
    parts_.line.frameReceived.connect([self](const LineFrame& frame) {
        if (const auto scan = self.lock()) {
            (*scan)->frameReceived(frame);
        }
    });
    parts_.line.answerChecked.connect([self](const Answer& answer) {
        if (const auto scan = self.lock()) {
            (*scan)->answerChecked(answer);
        }
    });
}

BusScan::~BusScan() {
    if (running_) {
        cancel();
    }
}

int BusScan::StatusLineTimeMs(int baud) {
    // A speed of zero or less counts as the slowest one, which avoids dividing by zero and gives
    // the longest wait.
    const long long rate = baud > 0 ? baud : ExchangeEngine::kSlowestBaud;
    const auto chars = static_cast<long long>(ExchangeEngine::FrameChars(0) +
                                              ExchangeEngine::FrameChars(kStatusAnswerData));
    // Adding rate - 1 rounds up: 200 bits at 9600 baud take 20.8 ms and give 21.
    return static_cast<int>((chars * ExchangeEngine::kBitsPerChar * 1000 + rate - 1) / rate);
}

int BusScan::waitMs(int baud) const {
    // A gateway on a network answers later than a cable does; the engine adds its round trip
    // to the wait asked for, so it is counted here only for what the user is told.
    return lineWaitMs(baud) + std::max(parts_.line.roundTripMs(), 0);
}

int BusScan::lineWaitMs(int baud) const {
    // Before the first start plan_ holds its defaults, so the margin is then kDefaultMarginMs.
    return StatusLineTimeMs(baud) + plan_.marginMs;
}

bool BusScan::start(BusScanPlan plan) {
    // Checked before anything is reset, so a refused start leaves the results of the last scan in
    // place.
    if (running_ || !parts_.line.isOpen() || plan.bauds.empty() || plan.addresses.empty()) {
        return false;
    }
    plan_ = std::move(plan);
    // A negative margin would make the wait shorter than the line time itself.
    plan_.marginMs = std::max(plan_.marginMs, 0);
    // Port and speed are noted before step can change the speed; finish reopens with them.
    port_ = parts_.line.portName();
    userBaud_ = parts_.line.baudRate();
    running_ = true;
    outcome_.reset();
    found_.clear();
    lateAnswers_.clear();
    baudIndex_ = 0;
    addressIndex_ = 0;
    attempt_ = 0;
    progress_ = Progress{};
    progress_.total = plan_.bauds.size() * plan_.addresses.size();
    progress_.msLeft = msLeft();
    // Sent once the state is reset. If a listener cancels the scan here, step returns at its first
    // check.
    started.notify();
    step();
    return true;
}

void BusScan::cancel() {
    if (!running_) {
        return;
    }
    const Phase phase = std::exchange(phase_, Phase::Idle);
    ++askSerial_; // what the cancelled exchange reports from now on is no news
    stepTimer_->stop();
    // In the Idle phase no request is out, only a step may be pending, and the timer has just been
    // stopped.
    if (phase != Phase::Idle) {
        parts_.line.cancel(exchange_);
    }
    if (phase == Phase::Identifying) {
        record(identifying_); // it answered; only who it is stays unknown
    }
    finish(Outcome::Cancelled);
}

void BusScan::scheduleStep() {
    // Not from inside the engine's callback: the next request, or a new speed, comes after
    // the engine has finished with the last one.
    stepTimer_->start();
}

void BusScan::step() {
    if (!running_) {
        return;
    }
    // Late units go first, while the line still has the speed they answered at. The indexes do not
    // move, so the round of addresses then goes on where it stood.
    if (!lateAnswers_.empty()) {
        FoundUnit unit;
        unit.address = lateAnswers_.front();
        unit.baud = currentBaud();
        lateAnswers_.erase(lateAnswers_.begin());
        identify(unit);
        return;
    }
    // One speed is finished only here, after its late answers were taken: the address starts over
    // and the speed moves on.
    if (addressIndex_ >= plan_.addresses.size()) {
        addressIndex_ = 0;
        ++baudIndex_;
    }
    if (baudIndex_ >= plan_.bauds.size()) {
        finish(Outcome::Done);
        return;
    }
    if (!useSpeed(currentBaud())) {
        finish(Outcome::PortFailed);
        return;
    }
    ask();
}

bool BusScan::useSpeed(int baud) {
    // Reopens only when the speed really changes, so the port stays open from one address to the
    // next.
    if (parts_.line.isOpen() && parts_.line.baudRate() == baud) {
        return true;
    }
    return static_cast<bool>(parts_.line.open(port_, std::to_string(baud)));
}

void BusScan::ask() {
    // The retry keeps the mark of the first attempt, so it is cleared only when an address is
    // asked for the first time.
    if (attempt_ == 0) {
        garbled_ = false;
    }
    phase_ = Phase::Asking;
    progress_.baud = currentBaud();
    progress_.address = currentAddress();
    // With 33 addresses, the third one at the second speed is 1 * 33 + 2 + 1 = 36.
    progress_.asked = baudIndex_ * plan_.addresses.size() + addressIndex_ + 1;
    progress_.msLeft = msLeft();
    progressed.notify();

    const std::uint64_t serial = ++askSerial_;
    ExchangeRequest request;
    request.command = cmd::CMD50;
    request.address = currentAddress();
    // Not waitMs: the engine adds the round trip, which would then count twice.
    request.timeoutMs = lineWaitMs(currentBaud());
    // A silent address costs one wait; statusStopped decides whether to ask again.
    request.retries = 0;
    request.what = "Запрос состояния БО";
    request.onAnswer = [this, serial](const Answer&) {
        if (serial == askSerial_) {
            statusAnswered();
        }
    };
    request.onStop = [this, serial](const ExchangeStop& stop) {
        if (serial == askSerial_) {
            statusStopped(stop);
        }
    };
    exchange_ = parts_.line.submit(std::move(request));
}

void BusScan::statusAnswered() {
    FoundUnit unit;
    unit.address = currentAddress();
    unit.baud = currentBaud();
    // The index moves on only after the unit has taken its address and speed from it, so the step
    // after identify starts at the next address.
    ++addressIndex_;
    attempt_ = 0;
    identify(unit);
}

void BusScan::statusStopped(const ExchangeStop& stop) {
    phase_ = Phase::Idle;
    switch (stop.reason) {
    case StopReason::ErrorAnswer:
        // A refusal is an answer all the same: a unit lives at this address.
        statusAnswered();
        return;
    case StopReason::PortLost:
        finish(Outcome::PortLost);
        return;
    case StopReason::Cancelled: // the program is ending: the port is left as it is
    case StopReason::NotSent:   // the user kept the unit in its loader
        finish(Outcome::Cancelled, stop.reason == StopReason::NotSent);
        return;
    case StopReason::NoAnswer:
    case StopReason::WrongAnswer:
    case StopReason::ShortAnswer:
        break;
    }
    if (garbled_ && attempt_ == 0) {
        attempt_ = 1; // once more before two units are suspected
        scheduleStep();
        return;
    }
    // A garbled first attempt has already gone to the retry above, so this is the end of a retry.
    // It records a collision even if the second attempt met only silence; plain silence at the
    // first attempt records nothing.
    if (garbled_ || attempt_ > 0) {
        FoundUnit unit;
        unit.address = currentAddress();
        unit.baud = currentBaud();
        unit.collision = true;
        record(unit);
    }
    ++addressIndex_;
    attempt_ = 0;
    scheduleStep();
}

void BusScan::identify(FoundUnit unit) {
    phase_ = Phase::Identifying;
    // Kept as a member so that cancel can still record the unit and answerChecked can recognise
    // it.
    identifying_ = unit;
    const std::uint64_t serial = ++askSerial_;
    ExchangeRequest request;
    request.command = cmd::CMD81;
    request.address = unit.address;
    request.what = "Информация о блоке КРТ";
    request.onAnswer = [this, serial](const Answer& answer) {
        if (serial != askSerial_) {
            return;
        }
        // Idle before record, because a listener of record may cancel the scan, and cancel would
        // record the unit a second time in the Identifying phase.
        phase_ = Phase::Idle;
        identifying_.identity = DecodeUnitIdentity(answer);
        record(identifying_);
        scheduleStep();
    };
    request.onStop = [this, serial](const ExchangeStop& stop) {
        if (serial != askSerial_) {
            return;
        }
        phase_ = Phase::Idle;
        // The unit has already answered the status request, so it is recorded without an identity,
        // and before finish, so that found() is complete when finished is sent.
        record(identifying_);
        if (stop.reason == StopReason::PortLost) {
            finish(Outcome::PortLost);
            return;
        }
        if (stop.reason == StopReason::Cancelled || stop.reason == StopReason::NotSent) {
            finish(Outcome::Cancelled, stop.reason == StopReason::NotSent);
            return;
        }
        scheduleStep();
    };
    exchange_ = parts_.line.submit(std::move(request));
}

void BusScan::record(FoundUnit unit) {
    // Stored and counted before the signals go out, so listeners see the unit in found() and in
    // progress().
    found_.push_back(std::move(unit));
    progress_.found = found_.size();
    unitFound.notify(found_.back());
    progressed.notify();
}

void BusScan::finish(Outcome outcome, bool restoreSpeed) {
    stepTimer_->stop();
    phase_ = Phase::Idle;
    running_ = false;
    outcome_ = outcome;
    progress_.msLeft = 0;
    // Also covers a port left closed after a speed failed to open; a port already at the user's
    // speed is not reopened.
    if (restoreSpeed && outcome != Outcome::PortLost &&
        (!parts_.line.isOpen() || parts_.line.baudRate() != userBaud_)) {
        parts_.line.open(port_, std::to_string(userBaud_));
    }
    // Last, with running_ already false, so a listener may start the next scan from here.
    finished.notify(outcome);
}

// Two answers at once arrive as one frame that fails its check.
void BusScan::frameReceived(const LineFrame& frame) {
    // Garbled frames count only while a status is asked; one during identification does not mark
    // an address.
    if (phase_ == Phase::Asking && frame.verdict == LineFrame::Verdict::Garbled) {
        garbled_ = true;
    }
}

// A unit slower than the wait answers while the next address is asked: it is a find all the
// same, of the speed the line has now.
void BusScan::answerChecked(const Answer& answer) {
    // The index check also protects currentBaud below, which reads plan_.bauds at baudIndex_.
    if (!running_ || answer.command() != cmd::CMD50 || baudIndex_ >= plan_.bauds.size()) {
        return;
    }
    if (phase_ == Phase::Asking && answer.address == currentAddress()) {
        return; // the engine takes it
    }
    const auto& addresses = plan_.addresses;
    // Addresses before this point are done at this speed. With 1, 2, 3 and index 2, a late answer
    // from 2 is taken and one from 3 is not. The index can equal the size after the last address,
    // hence the min.
    const auto asked =
        addresses.begin() + static_cast<std::ptrdiff_t>(std::min(addressIndex_, addresses.size()));
    const bool askedBefore = std::find(addresses.begin(), asked, answer.address) != asked;
    // Speed is compared too, so a unit found at one speed can be found again at another. A
    // recorded collision also counts as known.
    const bool known = std::any_of(found_.begin(), found_.end(), [&](const FoundUnit& unit) {
        return unit.address == answer.address && unit.baud == currentBaud();
    });
    // The unit being identified is not in found_ yet, so it needs its own test to keep it from
    // being listed twice.
    const bool identifyingIt =
        phase_ == Phase::Identifying && identifying_.address == answer.address;
    if (!askedBefore || known || identifyingIt ||
        std::find(lateAnswers_.begin(), lateAnswers_.end(), answer.address) != lateAnswers_.end()) {
        return;
    }
    // Only queued, as another request may be on the line; step takes them in the order they came.
    lateAnswers_.push_back(answer.address);
}

int BusScan::msLeft() const {
    long long left = 0;
    for (std::size_t b = baudIndex_; b < plan_.bauds.size(); ++b) {
        // Only the current speed is partly done. At address 7 of 10 at the first of two speeds, 3
        // waits are left there and 10 at the second. Retries and identity requests are not
        // counted, so a scan can take longer.
        const std::size_t first = b == baudIndex_ ? addressIndex_ : 0;
        const std::size_t count = plan_.addresses.size() - std::min(first, plan_.addresses.size());
        left += static_cast<long long>(count) * waitMs(plan_.bauds[b]);
    }
    return static_cast<int>(left);
}

} // namespace tl7r
