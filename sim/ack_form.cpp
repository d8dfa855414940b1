/*
 * Reshapes an answer already built in full into one of four forms, so that a simulated unit can
 * vary the parts of its answers left open. A form's name is parsed once into an AckForm; for each
 * answer the request's command is then looked up in a table that says which part is open, and
 * either the whole data or a single byte is replaced. Nothing is remembered between answers: the
 * only statics are constant tables built on first use.
 */
#include "ack_form.h"

#include "unit_model.h"

#include <map>
#include <stdexcept>

namespace tl7r::sim {

namespace {

enum class OpenPart {
    Acknowledgement, // the whole answer
    FirstByte,       // the channel or table byte before a signature
    PageByte,        // the page byte after the table number of a table page
};

// A command missing from this table has no open part, and its answer passes unchanged. The map is
// returned by reference so that the find and end iterators in shapeAnswer belong to the same
// container.
const std::map<std::uint8_t, OpenPart>& openAnswers() {
    static const std::map<std::uint8_t, OpenPart> table{
        {command::writeConstants, OpenPart::Acknowledgement},
        {command::writeTablePage, OpenPart::Acknowledgement},
        {command::writeErrorTable, OpenPart::Acknowledgement},
        {command::writeCommon, OpenPart::Acknowledgement},
        {command::writeRelays, OpenPart::Acknowledgement},
        {command::setClock, OpenPart::Acknowledgement},
        {command::constantsSignature, OpenPart::FirstByte},
        {command::tableSignature, OpenPart::FirstByte},
        {command::errorTableSignature, OpenPart::FirstByte},
        {command::readTablePage, OpenPart::PageByte},
    };
    return table;
}

// Returns the data that replaces the answer's whole data. For a table page write whose request
// data starts 3, 7, Page gives the single byte 7, None gives nothing and Echo gives all of the
// request's data. A request too short to hold the wanted byte yields empty data instead of a read
// past its end.
Bytes acknowledgement(AckForm form, const Frame& request, const Frame& answer) {
    switch (form) {
    case AckForm::Full:
        return answer.data;
    case AckForm::None:
        return {};
    case AckForm::Page:
        if (request.command == command::writeTablePage) {
            return request.data.size() > 1 ? Bytes{request.data[1]} : Bytes{};
        }
        // Only the channel of a channel's block; the whole-unit blocks have none.
        if (request.command == command::writeConstants ||
            request.command == command::writeErrorTable) {
            return request.data.empty() ? Bytes{} : Bytes{request.data[0]};
        }
        // Common settings, relays and the clock end up here, so for them Page equals None.
        return {};
    case AckForm::Echo:
        return request.data;
    }
    return answer.data;
}

// A byte nobody reads: left as the request had it, zero, or one off (a channel counted from
// one, a page counted from zero).
std::uint8_t openByte(AckForm form, std::uint8_t full, int pageStep) {
    // Here pageStep is the shift used by Page alone: +1 for a first byte, -1 for a page byte. Echo
    // leaves the byte as in full, because a read answer cannot repeat its request and still carry
    // what was read.
    switch (form) {
    case AckForm::None:
        return 0;
    case AckForm::Page:
        // The sum is an int and the cast wraps it: page 0 with step -1 becomes 255.
        return static_cast<std::uint8_t>(full + pageStep);
    case AckForm::Full:
    case AckForm::Echo:
        break;
    }
    return full;
}

} // namespace

AckForm parseAckForm(std::string_view name) {
    // The transparent comparator std::less<> lets find take the string_view without building a
    // string. Names match exactly, so "Full" or an empty name throws.
    static const std::map<std::string, AckForm, std::less<>> forms{
        {"full", AckForm::Full},
        {"none", AckForm::None},
        {"page", AckForm::Page},
        {"echo", AckForm::Echo},
    };
    const auto found = forms.find(name);
    if (found == forms.end()) {
        throw std::invalid_argument("expected full, none, page or echo");
    }
    return found->second;
}

// This text is tied to acknowledgement() and openByte() by hand only; a change to what a form does
// has to be repeated here.
std::string ackFormHelp() {
    return "  full   the acknowledgement names what it acknowledges: CMD53 and CMD62 the\n"
           "         channel, CMD59 the table and page; CMD65, CMD68, CMD77 carry no data\n"
           "  none   the answer byte with no data; the channel byte of CMD55, CMD61, CMD64\n"
           "         answers and the page byte of CMD60 answers are 0\n"
           "  page   CMD59 answers with the page number alone, CMD53 and CMD62 with the\n"
           "         channel, CMD65, CMD68, CMD77 with nothing; the channel byte of CMD55,\n"
           "         CMD61, CMD64 answers is one more than asked, the page byte of CMD60\n"
           "         answers one less (pages counted from 0)\n"
           "  echo   the answer repeats the request's data, so the answer frame equals the\n"
           "         request frame byte for byte; read answers as in full\n"
           "The table number of CMD60 answers and every signature stay as they are.\n";
}

// The answer is taken by value, edited in place and returned, so the caller's own frame stays as
// it was unless moved in.
Frame shapeAnswer(AckForm form, const Frame& request, Frame answer) {
    const auto open = openAnswers().find(request.command);
    // The end check also guards the dereference of open below. A differing command marks an answer
    // that does not acknowledge the request, such as an error, and it must not be overwritten.
    if (form == AckForm::Full || open == openAnswers().end() || answer.command != request.command) {
        return answer;
    }
    switch (open->second) {
    case OpenPart::Acknowledgement:
        answer.data = acknowledgement(form, request, answer);
        break;
    case OpenPart::FirstByte:
        if (!answer.data.empty()) {
            // With channel byte 2, Page sends 3, None 0 and Echo 2; the signature after it is
            // untouched.
            answer.data[0] = openByte(form, answer.data[0], +1);
        }
        break;
    case OpenPart::PageByte:
        // The table number at index 0 stays; page 4 goes out as 3 in Page form. An answer with no
        // second byte is left alone.
        if (answer.data.size() > 1) {
            answer.data[1] = openByte(form, answer.data[1], -1);
        }
        break;
    }
    return answer;
}

} // namespace tl7r::sim
