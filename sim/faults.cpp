/*
 * Reads fault descriptions into a FaultPlan, then damages or delays what the simulated unit sends.
 * addFault checks one text at a time and throws before changing the plan. FaultInjector turns
 * transmissions into line text, keeping a running frame count and the pages already dropped
 * between calls. LateAnswers works on transmissions not yet turned into text: hold sorts out the
 * delayed ones, and takeDue hands them back by time. The echo and loader-y flags are only recorded
 * here.
 */
#include "faults.h"

#include "core/foundation/line_constants.h"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace tl7r::sim {

namespace {

unsigned parseEvery(std::string_view name, std::string_view count) {
    unsigned value = 0;
    const auto* end = count.data() + count.size();
    const auto [ptr, ec] = std::from_chars(count.data(), end, value);
    // from_chars stops at the first character that is not a digit, so ptr != end turns down "3x".
    // Zero is refused because isNth takes it to mean never.
    if (count.empty() || ec != std::errc{} || ptr != end || value == 0) {
        throw std::invalid_argument("fault " + std::string(name) +
                                    ": N must be a whole number >= 1");
    }
    return value;
}

// given tells a value the user typed from the "1" that addFault fills in when there is no colon;
// without it a bare drop-page would quietly mean page 1. The bound high is itself accepted.
unsigned parseValue(std::string_view name, std::string_view text, bool given, unsigned high) {
    unsigned value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (!given || text.empty() || ec != std::errc{} || ptr != end || value > high) {
        throw std::invalid_argument("fault " + std::string(name) +
                                    ": expected :N with N from 0 to " + std::to_string(high));
    }
    return value;
}

// The page transfer commands carry the page number as their first data byte both ways.
constexpr std::uint8_t writePageCommand = 86;
constexpr std::uint8_t readPageCommand = 87;
constexpr unsigned lastPage = 219;
constexpr unsigned highestCommand = 0x7F;

constexpr std::uint8_t writeTablePageCommand = 59;
constexpr std::uint8_t readTablePageCommand = 60;
constexpr unsigned lastTablePage = 11;
constexpr std::size_t tablePageHeader = 2;
constexpr std::size_t tablePointSize = 4;

// Table page answers carry the table number, then the page number.
bool isTablePageAnswer(const Frame& frame) {
    // The size check keeps the read of data[1] in frameText within bounds, also after short-answer
    // has cut the data to one byte.
    return (frame.command == writeTablePageCommand || frame.command == readTablePageCommand) &&
           frame.data.size() >= tablePageHeader;
}

bool isPageAnswer(const Frame& frame) {
    return (frame.command == writePageCommand || frame.command == readPageCommand) &&
           !frame.data.empty();
}

// The delay of late:CMD:MS; a real unit may take seconds, but not minutes.
constexpr unsigned longestLateMs = 600'000;

// For late:98:2500 the value is 98:2500, and its first colon splits it into command 98 and 2500
// ms. A further colon lands in the second part and fails there. Both numbers are parsed before the
// map is written, and naming a command again replaces its delay.
void addLateAnswer(FaultPlan& plan, std::string_view name, std::string_view value, bool given) {
    const auto colon = value.find(':');
    try {
        if (!given || colon == std::string_view::npos) {
            throw std::invalid_argument("no :MS");
        }
        const unsigned command = parseValue(name, value.substr(0, colon), true, highestCommand);
        const unsigned delay = parseValue(name, value.substr(colon + 1), true, longestLateMs);
        plan.lateAnswers[command] = std::chrono::milliseconds(delay);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("fault late: expected late:CMD:MS with CMD from 0 to " +
                                    std::to_string(highestCommand) + " and MS from 0 to " +
                                    std::to_string(longestLateMs) + ", e.g. late:98:2500");
    }
}

void rejectCount(std::string_view name, bool hasCount) {
    if (hasCount) {
        throw std::invalid_argument("fault " + std::string(name) + " takes no :N");
    }
}

} // namespace

void addFault(FaultPlan& plan, std::string_view faultText) {
    const auto colon = faultText.find(':');
    const bool hasCount = colon != std::string_view::npos;
    // Without a colon this is substr(0, npos), the whole text. The count then defaults to 1, which
    // makes a bare bad-lrc or drop-answers hit every frame.
    const auto name = faultText.substr(0, colon);
    const auto count = hasCount ? faultText.substr(colon + 1) : std::string_view{"1"};
    if (name == "noise") {
        rejectCount(name, hasCount);
        plan.noise = true;
    } else if (name == "echo") {
        rejectCount(name, hasCount);
        plan.echo = true;
    } else if (name == "loader-y") {
        rejectCount(name, hasCount);
        plan.loaderReady = true;
    } else if (name == "bad-lrc") {
        plan.badLrcEvery = parseEvery(name, count);
    } else if (name == "drop-answers") {
        plan.dropAnswersEvery = parseEvery(name, count);
    } else if (name == "drop-page") {
        plan.dropPageOnce.insert(parseValue(name, count, hasCount, lastPage));
    } else if (name == "drop-page-always") {
        plan.dropPageAlways.insert(parseValue(name, count, hasCount, lastPage));
    } else if (name == "wrong-page") {
        plan.wrongPage.insert(parseValue(name, count, hasCount, lastPage));
    } else if (name == "error-answer") {
        plan.errorAnswer.insert(parseValue(name, count, hasCount, highestCommand));
    } else if (name == "short-answer") {
        plan.shortAnswer.insert(parseValue(name, count, hasCount, highestCommand));
    } else if (name == "drop-command") {
        plan.dropCommand.insert(parseValue(name, count, hasCount, highestCommand));
    } else if (name == "drop-table-page") {
        plan.dropTablePage.insert(parseValue(name, count, hasCount, lastTablePage));
    } else if (name == "wrong-table-page") {
        plan.wrongTablePage.insert(parseValue(name, count, hasCount, lastTablePage));
    } else if (name == "short-table-page") {
        plan.shortTablePage.insert(parseValue(name, count, hasCount, lastTablePage));
    } else if (name == "late") {
        addLateAnswer(plan, name, count, hasCount);
    } else {
        throw std::invalid_argument("unknown fault: " + std::string(faultText));
    }
}

std::string faultHelp() {
    return "  noise             a few garbage bytes (printable, CR, LF; never ':' or NUL)\n"
           "                    before every frame\n"
           "  echo              hand every request back, byte for byte, before the answer,\n"
           "                    as an RS-485 converter that hears itself does (also --echo)\n"
           "  bad-lrc[:N]       corrupt the LRC of every Nth frame sent (default: all)\n"
           "  drop-answers[:N]  leave out every Nth frame sent (default: all)\n"
           "  loader-y          after CMD71 the loader sends 'Y' 0.5 s later (the default;\n"
           "                    --quiet-loader turns it off)\n"
           "  drop-page:P       leave out the first CMD86/CMD87 answer for page P\n"
           "  drop-page-always:P  leave out every CMD86/CMD87 answer for page P\n"
           "  wrong-page:P      CMD86/CMD87 answers for page P name page P+1\n"
           "  error-answer:CMD  answer command CMD with bit 7 set and no data\n"
           "  short-answer:CMD  answer command CMD with only its first data byte, e.g.\n"
           "                    for CMD87 the page number without the page's bytes\n"
           "  drop-command:CMD  leave out every answer to command CMD\n"
           "  drop-table-page:P   leave out the first CMD59/CMD60 answer for page P (1..11)\n"
           "                    of a calibration or extended table\n"
           "  wrong-table-page:P  CMD59/CMD60 answers for table page P name page P+1\n"
           "  short-table-page:P  CMD60 answers for table page P carry half its points\n"
           "                    (the table page faults read the page from the answer as\n"
           "                    sent: with --ack-form none or page they miss CMD59 answers\n"
           "                    and take CMD60's page byte as that form gives it)\n"
           "  late:CMD:MS       answer command CMD (or refuse it) MS ms after the request\n"
           "                    instead of at once, e.g. late:98:2500; the unit carries the\n"
           "                    command out when it arrives, so a resend is carried out\n"
           "                    again (counted on stderr at exit); other traffic goes on\n"
           "The page and command faults are repeatable for further pages or commands.\n";
}

FaultInjector::FaultInjector(FaultPlan plan, std::uint32_t seed) : plan_(plan), random_(seed) {}

std::string FaultInjector::wireText(const Transmissions& transmissions) {
    std::string text;
    for (const auto& transmission : transmissions) {
        if (const auto* frame = std::get_if<Frame>(&transmission)) {
            text += frameText(*frame);
        } else {
            // The loader's signal goes out as one raw byte: it is not counted as a frame and gets
            // neither noise nor damage.
            text += static_cast<char>(std::get<LoaderSignal>(transmission).byte);
        }
    }
    return text;
}

bool FaultInjector::dropsTablePage(unsigned page) {
    return plan_.dropTablePage.contains(page) && tablePagesDropped_.insert(page).second;
}

// insert(page).second is true only the first time, so a once-only page is lost once and its resend
// is not dropped here again. Reads and writes share the set, so one drop covers both commands.
bool FaultInjector::dropsPage(unsigned page) {
    if (plan_.dropPageAlways.contains(page)) {
        return true;
    }
    return plan_.dropPageOnce.contains(page) && pagesDropped_.insert(page).second;
}

// Applies the faults in a fixed order, each seeing what the earlier ones left, on its own copy of
// the frame. The count goes up before any drop, so dropped frames count too: with drop-answers:2
// and bad-lrc:3, frame 3 goes out corrupted and frame 6 is simply missing. An empty result means
// nothing reaches the line, not even noise.
std::string FaultInjector::frameText(Frame frame) {
    ++framesSent_;
    // Masking off the error bit makes drop-command cover refusals as well as normal answers. A
    // frame lost here returns before dropsPage, so it does not use up a drop-page.
    if (isNth(framesSent_, plan_.dropAnswersEvery) ||
        plan_.dropCommand.contains(frame.command & ~unsigned{kErrorAnswerBit})) {
        return {};
    }
    // An answer turned into an error has a changed command and no data, so the short-answer and
    // page steps below no longer match it.
    if (plan_.errorAnswer.contains(frame.command)) {
        frame =
            Frame{frame.address, static_cast<std::uint8_t>(frame.command | kErrorAnswerBit), {}};
    }
    if (plan_.shortAnswer.contains(frame.command) && frame.data.size() > 1) {
        frame.data.resize(1);
    }
    if (isPageAnswer(frame)) {
        const unsigned page = frame.data[0];
        if (dropsPage(page)) {
            return {};
        }
        if (plan_.wrongPage.contains(page)) {
            frame.data[0] = static_cast<std::uint8_t>(page + 1);
        }
    }
    if (isTablePageAnswer(frame)) {
        const unsigned page = frame.data[1];
        if (dropsTablePage(page)) {
            return {};
        }
        if (plan_.shortTablePage.contains(page) && frame.command == readTablePageCommand) {
            // Whole points are halved, rounding down: 82 bytes of data hold (82 - 2) / 4 = 20
            // points, of which 10 stay, leaving 42 bytes. Of five points two stay.
            const std::size_t points = (frame.data.size() - tablePageHeader) / tablePointSize;
            frame.data.resize(tablePageHeader + points / 2 * tablePointSize);
        }
        if (plan_.wrongTablePage.contains(page)) {
            frame.data[1] = static_cast<std::uint8_t>(page + 1);
        }
    }
    // The LRC is computed after the changes above, so a wrong page or short answer arrives with a
    // valid check and only its content gives it away.
    Bytes bytes = frameBytes(frame);
    if (isNth(framesSent_, plan_.badLrcEvery)) {
        // Any change of the LRC leaves a non-zero sum, which is all a receiver checks.
        bytes.back() = static_cast<std::uint8_t>(bytes.back() + 1);
    }
    return (plan_.noise ? noiseText() : std::string{}) + lineText(bytes);
}

LateAnswers::LateAnswers(std::map<unsigned, std::chrono::milliseconds> delays)
    : delays_(std::move(delays)) {}

// Masking the error bit delays a refusal like the answer it replaces. Loader signals and commands
// without a delay go straight back in their order, so a quick answer can overtake a held one.
Transmissions LateAnswers::hold(Transmissions answers, Clock::time_point now) {
    if (delays_.empty()) {
        return answers;
    }
    Transmissions atOnce;
    for (auto& answer : answers) {
        const auto* frame = std::get_if<Frame>(&answer);
        const auto delay = frame != nullptr
                               ? delays_.find(frame->command & ~unsigned{kErrorAnswerBit})
                               : delays_.end();
        if (delay == delays_.end()) {
            atOnce.push_back(std::move(answer));
        } else {
            // Keyed by due time, not by request: an answer held 2500 ms from time 0 comes out
            // after one held 100 ms from time 1000, which is due at 1100.
            held_.emplace(now + delay->second, std::move(answer));
        }
    }
    return atOnce;
}

Transmissions LateAnswers::takeDue(Clock::time_point now) {
    Transmissions due;
    // The front is the earliest, so the loop can stop at the first answer still in the future; one
    // due exactly now is taken.
    while (!held_.empty() && held_.begin()->first <= now) {
        due.push_back(std::move(held_.begin()->second));
        held_.erase(held_.begin());
    }
    return due;
}

std::optional<LateAnswers::Clock::time_point> LateAnswers::nextDue() const {
    if (held_.empty()) {
        return std::nullopt;
    }
    // Calling takeDue with the time returned here yields at least one answer.
    return held_.begin()->first;
}

// Garbage a receiver must skip: no ':' (it would open a frame), no NUL, and no 'Y'
// (in loader mode the configurator would take it for the loader's signal).
std::string FaultInjector::noiseText() {
    static constexpr std::string_view alphabet = "\r\n\r\n !#%&*+-./0123456789=?@ABCDEFGHJKLMNOPQR"
                                                 "STUVWXZ[]^_abcdefghijklmnopqrstuvwxyz~";
    // Both ends of these ranges can occur, hence size() - 1 for the index. A CR LF drawn here ends
    // nothing for a receiver that is still waiting for a ':'.
    std::uniform_int_distribution<std::size_t> length(1, 6);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string noise(length(random_), ' ');
    for (auto& c : noise) {
        c = alphabet[pick(random_)];
    }
    return noise;
}

} // namespace tl7r::sim
