#include "core/protocol/command_names.h"

#include "core/protocol/commands.h"

#include <array>
#include <utility>

namespace tl7r {
namespace {

constexpr std::array<std::pair<std::uint8_t, std::string_view>, 30> kNames{{
    {cmd::CMD50, "состояние БО"},
    {cmd::CMD51, "пуск/останов измерений"},
    {cmd::CMD52, "измерения"},
    {cmd::CMD53, "запись констант канала"},
    {cmd::CMD54, "чтение констант канала"},
    {cmd::CMD55, "сигнатура констант канала"},
    {cmd::CMD59, "запись страницы таблицы"},
    {cmd::CMD60, "чтение страницы таблицы"},
    {cmd::CMD61, "сигнатура таблицы"},
    {cmd::CMD62, "запись таблицы погрешности"},
    {cmd::CMD63, "чтение таблицы погрешности"},
    {cmd::CMD64, "сигнатура таблицы погрешности"},
    {cmd::CMD65, "запись общих настроек"},
    {cmd::CMD66, "чтение общих настроек"},
    {cmd::CMD67, "сигнатура общих настроек"},
    {cmd::CMD68, "запись настроек реле"},
    {cmd::CMD69, "чтение настроек реле"},
    {cmd::CMD70, "сигнатура настроек реле"},
    {cmd::CMD71, "вход в загрузчик"},
    {cmd::CMD72, "сброс контроллера"},
    {cmd::CMD76, "активный режим"},
    {cmd::CMD77, "установка даты и времени"},
    {cmd::CMD78, "чтение даты и времени"},
    {cmd::CMD79, "поиск датчиков"},
    {cmd::CMD81, "информация о блоке"},
    {cmd::CMD82, "смена адреса БО"},
    {cmd::CMD86, "запись страницы настроек"},
    {cmd::CMD87, "чтение страницы настроек"},
    {cmd::CMD88, "сигнатура всех настроек"},
    {cmd::CMD98, "автоустановка мин. влажности"},
}};

} // namespace

std::string_view CommandName(std::uint8_t command) {
    for (const auto& [number, name] : kNames) {
        if (number == command) {
            return name;
        }
    }
    return {};
}

std::string CommandTitle(std::uint8_t commandByte) {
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
