#pragma once

#include "core/platform/timer.h"
#include "core/protocol/unit_line.h"
#include "core/shell/unit_identity.h"
#include "core/util/signal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tl7r {

// Answers at one address failed their check twice: two units that share the address and
// talk over each other, or a noisy line.
inline constexpr const char* kCollisionText = "возможно, два КРТ с одним адресом или помехи";

// A unit heard on the line during a scan.
struct FoundUnit {
    std::uint8_t address = 0;
    int baud = 0;
    bool collision = false;
    // What it said of itself; none when it gave no information (or was a collision).
    std::optional<UnitIdentity> identity;

    // What the list of found units shows beside the address and the speed.
    std::string description() const;
    bool operator==(const FoundUnit&) const = default;
};

struct BusScanPlan {
    static constexpr int kDefaultMarginMs = 15;

    // In the order they are tried: every address at the first speed, then at the next.
    std::vector<int> bauds;
    std::vector<std::uint8_t> addresses;
    // Beyond the line time of a status request and its answer, how long a silent address
    // is waited for.
    int marginMs = kDefaultMarginMs;
};

// Finds the units on the line: asks every chosen address at every chosen speed for its status,
// the shortest request any unit answers, and waits for a silent address only as long as the
// request and its answer take on the line plus a small margin, not the full answer time-out.
// Each unit heard is then asked who it is. The port stays the same; its speed is changed for
// the scan and put back when the scan ends.
class BusScan {
public:
    enum class Outcome {
        Done,
        Cancelled,
        // The port went away; nothing is reopened.
        PortLost,
        // The port did not open at one of the speeds.
        PortFailed,
    };

    struct Progress {
        int baud = 0;
        int address = 0;
        // Addresses asked so far, counting the one asked now, out of all of the plan.
        std::size_t asked = 0;
        std::size_t total = 0;
        std::size_t found = 0;
        // The waits of what is still to be asked, the address asked now included.
        int msLeft = 0;
    };

    struct Parts {
        UnitLine& line;
        TimerFactory& timers;
    };

    explicit BusScan(Parts parts);
    ~BusScan();
    BusScan(const BusScan&) = delete;
    BusScan& operator=(const BusScan&) = delete;

    // False, with nothing sent, when a scan runs, no port is open or the plan is empty.
    bool start(BusScanPlan plan);
    // Stops at once: the request on the line is cancelled and nothing more goes out.
    void cancel();
    bool running() const { return running_; }

    const Progress& progress() const { return progress_; }
    const std::vector<FoundUnit>& found() const { return found_; }
    std::optional<Outcome> outcome() const { return outcome_; }

    // How long a silent address is waited for at this speed.
    int waitMs(int baud) const;
    // The line time of a status request and its answer at this speed, rounded up.
    static int StatusLineTimeMs(int baud);

    Signal<> started;
    // Each address asked, each unit found.
    Signal<> progressed;
    Signal<const FoundUnit&> unitFound;
    // The port has its old speed again, unless it was lost.
    Signal<Outcome> finished;

private:
    enum class Phase { Idle, Asking, Identifying };

    void step();
    void scheduleStep();
    bool useSpeed(int baud);
    void ask();
    void statusAnswered();
    void statusStopped(const ExchangeStop& stop);
    void identify(FoundUnit unit);
    void record(FoundUnit unit);
    void advance();
    // Puts the user's speed back unless the port is gone or the program is ending.
    void finish(Outcome outcome, bool restoreSpeed = true);
    void frameReceived(const LineFrame& frame);
    void answerChecked(const Answer& answer);
    int msLeft() const;
    // The wait without the link's round trip, which the engine adds itself.
    int lineWaitMs(int baud) const;
    int currentBaud() const { return plan_.bauds[baudIndex_]; }
    std::uint8_t currentAddress() const { return plan_.addresses[addressIndex_]; }

    Parts parts_;
    std::unique_ptr<Timer> stepTimer_;
    // The line's signals cannot be disconnected; they go quiet once the scan is gone.
    std::shared_ptr<BusScan*> self_;
    BusScanPlan plan_;
    bool running_ = false;
    Phase phase_ = Phase::Idle;
    std::size_t baudIndex_ = 0;
    std::size_t addressIndex_ = 0;
    int attempt_ = 0;
    bool garbled_ = false;
    // Callbacks of exchanges that ended before the scan moved on are told apart by this.
    std::uint64_t askSerial_ = 0;
    Exchanges::Id exchange_ = 0;
    FoundUnit identifying_;
    // Addresses asked at this speed that answered after their wait: asked who they are next.
    std::vector<std::uint8_t> lateAnswers_;
    std::string port_;
    int userBaud_ = 0;
    Progress progress_;
    std::vector<FoundUnit> found_;
    std::optional<Outcome> outcome_;
};

// "1-20,33" and the like: numbers and ranges within low..high, in the order written, each
// once. None for a text that is no such list.
std::optional<std::vector<int>> ParseNumberList(const std::string& text, int low, int high);

} // namespace tl7r
