/*
 * Looks command numbers up in a fixed table and builds log titles from them.
 */
#include "core/protocol/command_names.h"

namespace tl7r {

std::string_view CommandName(std::uint8_t command) {
    for (const auto& [number, name] : kCommandNames) {
        if (number == command) {
            return name;
        }
    }
    return {};
}

std::string CommandTitle(std::uint8_t commandByte) {
    // The flag counts only if the number below it is named: 0xB5 reads as a refusal of CMD53,
    // while 0x8C, with 12 unnamed, stays CMD140.
    const bool refusal = (commandByte & kErrorAnswerBit) != 0 &&
                         !CommandName(commandByte & ~kErrorAnswerBit & 0xFF).empty();
    const auto command =
        static_cast<std::uint8_t>(refusal ? commandByte & ~kErrorAnswerBit : commandByte);
    std::string title = "CMD" + std::to_string(command);
    const std::string_view name = CommandName(command);
    if (!name.empty()) {
        title += refusal ? " отказ: " : " ";
        title += name;
    }
    return title;
}

} // namespace tl7r
