// Line faults the simulator can inject to exercise the configurator's receive path.
#pragma once

#include "transmission.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>

namespace tl7r::sim {

struct FaultPlan {
    bool noise = false;
    bool echo = false;                 // the converter hands every received byte back first
    unsigned badLrcEvery = 0;          // 0: never; N: every Nth frame sent
    unsigned dropAnswersEvery = 0;     // 0: never; N: every Nth frame sent
    bool loaderReady = false;          // the loader announces itself with 'Y'
    std::set<unsigned> dropPageOnce;   // page transfer answers lost the first time only
    std::set<unsigned> dropPageAlways; // page transfer answers never arriving
    std::set<unsigned> wrongPage;      // answers for page P that name page P + 1
    std::set<unsigned> errorAnswer;    // commands answered with bit 7 set and no data
    std::set<unsigned> shortAnswer;    // commands answered with their first data byte only
    std::set<unsigned> dropCommand;    // commands whose answers never arrive
    // The same for the pages 1..11 of a calibration or extended table (CMD59, CMD60).
    std::set<unsigned> dropTablePage;  // answers for table page P lost the first time only
    std::set<unsigned> wrongTablePage; // answers for table page P that name page P + 1
    std::set<unsigned> shortTablePage; // CMD60 answers for table page P with half its points
    // Commands whose answer (or error answer) goes out this long after the request; the unit
    // has carried the command out at once all the same.
    std::map<unsigned, std::chrono::milliseconds> lateAnswers;

    bool operator==(const FaultPlan&) const = default;
};

// Adds one fault given as NAME, NAME:N or, for late, late:CMD:MS; throws std::invalid_argument when
// the text names no fault.
void addFault(FaultPlan& plan, std::string_view faultText);

// One line per fault for the help text.
std::string faultHelp();

// Turns what the unit sends into the bytes that reach the line, with the planned damage.
class FaultInjector {
public:
    FaultInjector(FaultPlan plan, std::uint32_t seed);

    std::string wireText(const Transmissions& transmissions);

private:
    std::string frameText(Frame frame);
    bool dropsPage(unsigned page);
    bool dropsTablePage(unsigned page);
    std::string noiseText();
    static bool isNth(unsigned count, unsigned every) { return every != 0 && count % every == 0; }

    FaultPlan plan_;
    std::mt19937 random_;
    unsigned framesSent_ = 0;
    std::set<unsigned> pagesDropped_;
    std::set<unsigned> tablePagesDropped_;
};

// Holds back the answers of the commands a plan makes late, while everything else goes on.
class LateAnswers {
public:
    using Clock = std::chrono::steady_clock;

    explicit LateAnswers(std::map<unsigned, std::chrono::milliseconds> delays);

    // What goes out at once; the late answers among them are kept for takeDue().
    Transmissions hold(Transmissions answers, Clock::time_point now);
    // The kept answers whose time has come, in the order they fall due.
    Transmissions takeDue(Clock::time_point now);
    std::optional<Clock::time_point> nextDue() const;

private:
    std::map<unsigned, std::chrono::milliseconds> delays_;
    // Answers due at the same moment keep the order of their requests.
    std::multimap<Clock::time_point, Transmission> held_;
};

} // namespace tl7r::sim
