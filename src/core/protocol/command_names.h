#pragma once

#include "core/protocol/commands.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tl7r {

// A few words of Russian for each command the unit knows, as the line log shows them.
struct CommandNameEntry {
    std::uint8_t command;
    std::string_view name;
};

inline constexpr auto kCommandNames = std::to_array<CommandNameEntry>({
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
});

constexpr bool IsNamedCommand(std::uint8_t command) {
    for (const CommandNameEntry& entry : kCommandNames) {
        if (entry.command == command) {
            return true;
        }
    }
    return false;
}

// A few words of Russian for what a command does, e.g. "измерения" for CMD52; empty for a
// number the unit does not know.
std::string_view CommandName(std::uint8_t command);

// How a frame's command byte reads in a log: "CMD52 измерения"; an error answer (bit 7 set)
// "CMD53 отказ: запись констант канала"; an unknown one "CMD12".
std::string CommandTitle(std::uint8_t commandByte);

} // namespace tl7r
