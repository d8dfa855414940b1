#pragma once

#include "core/foundation/line_constants.h"

#include <array>
#include <cstdint>

namespace tl7r::cmd {

// Command numbers on the line; a normal answer repeats the number as its answer byte.
inline constexpr std::uint8_t CMD50 = 50; // status: which channels are polled
inline constexpr std::uint8_t CMD51 = 51; // measurement on or off
inline constexpr std::uint8_t CMD52 = 52; // measurements
inline constexpr std::uint8_t CMD53 = 53; // write channel constants
inline constexpr std::uint8_t CMD54 = 54; // read channel constants
inline constexpr std::uint8_t CMD55 = 55; // channel constants signature
inline constexpr std::uint8_t CMD59 = 59; // write table page
inline constexpr std::uint8_t CMD60 = 60; // read table page
inline constexpr std::uint8_t CMD61 = 61; // table signature
inline constexpr std::uint8_t CMD62 = 62; // write instrumental error table
inline constexpr std::uint8_t CMD63 = 63; // read instrumental error table
inline constexpr std::uint8_t CMD64 = 64; // instrumental error table signature
inline constexpr std::uint8_t CMD65 = 65; // write common settings
inline constexpr std::uint8_t CMD66 = 66; // read common settings
inline constexpr std::uint8_t CMD67 = 67; // common settings signature
inline constexpr std::uint8_t CMD68 = 68; // write relay settings
inline constexpr std::uint8_t CMD69 = 69; // read relay settings
inline constexpr std::uint8_t CMD70 = 70; // relay settings signature
inline constexpr std::uint8_t CMD71 = 71; // enter the firmware loader
inline constexpr std::uint8_t CMD72 = 72; // controller reset
inline constexpr std::uint8_t CMD76 = 76; // active mode on or off
inline constexpr std::uint8_t CMD77 = 77; // set date and time
inline constexpr std::uint8_t CMD78 = 78; // read date and time
inline constexpr std::uint8_t CMD79 = 79; // sensor search
inline constexpr std::uint8_t CMD81 = 81; // unit information
inline constexpr std::uint8_t CMD82 = 82; // change unit address
inline constexpr std::uint8_t CMD86 = 86; // write settings page
inline constexpr std::uint8_t CMD87 = 87; // read settings page
inline constexpr std::uint8_t CMD88 = 88; // signature of all settings
inline constexpr std::uint8_t CMD98 = 98; // minimum humidity auto-setting

// The refusals the program knows.
inline constexpr std::uint8_t CMD53Error = CMD53 | kErrorAnswerBit; // 0xB5
inline constexpr std::uint8_t CMD62Error = CMD62 | kErrorAnswerBit; // 0xBE
inline constexpr std::uint8_t CMD98Error = CMD98 | kErrorAnswerBit; // 0xE2

// Commands the unit carries out anew each time it hears them: its clock set to a time now
// stale, CD2 worked out again, another reset, the loader entered from the loader, the address
// asked of a unit that has already taken the new one. A request of these goes out once per
// click; when its answer is missing, the user is told it may or may not have been applied.
inline constexpr std::array kRepeatChangesUnit{CMD71, CMD72, CMD77, CMD82, CMD98};

constexpr bool RepeatIsHarmless(std::uint8_t command) {
    for (const std::uint8_t changing : kRepeatChangesUnit) {
        if (changing == command) {
            return false;
        }
    }
    return true;
}

// Commands whose answer may be the request's very bytes: the on/off switches, reset and loader
// entry answer so, an acknowledgement whose content nothing reads may repeat the request, and
// CMD98's answer has its request's shape (channel and a 16-bit number).
// On a converter that echoes, the copy of such a request cannot be told from its answer by
// its bytes.
inline constexpr std::array kAnswerMayRepeatRequest{CMD51, CMD53, CMD59, CMD62, CMD65, CMD68,
                                                    CMD71, CMD72, CMD76, CMD77, CMD98};

// Data bytes of the on/off requests.
inline constexpr std::uint8_t kOn = 0xFF;
inline constexpr std::uint8_t kOff = 0x00;

} // namespace tl7r::cmd
