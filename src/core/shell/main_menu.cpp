/*
 * Builds the main window's menu tree as plain data: three menus, each a caption with its items in
 * display order. Small helpers make the kinds of item, so the positional flags are filled in one
 * place. The windows of the configuration blocks come from the kBlockEditors table, in two passes
 * that part the hidden entries from the visible ones. Nothing here reacts to a click; an item
 * carries a name, and TMainForm::MenuClick takes such a name.
 */
#include "core/shell/main_menu.h"

#include "core/settings/block_kinds.h"

#include <utility>
#include <vector>

namespace tl7r {
namespace {

// The parameters run checked, visible, while MenuItem takes visible first. A call that hides an
// item has to pass checked as well, as the one for MMExitBootLoader does with false, false.
MenuItem item(const char* name, const char* caption, bool checked = false, bool visible = true) {
    return MenuItem{name, caption, visible, checked, false, false, {}};
}

// Differs from item in the sixth value, which is true here even for an entry that starts
// unchecked: it marks the kind of item, while the fourth value holds the state.
MenuItem checkItem(const char* name, const char* caption, bool checked) {
    return MenuItem{name, caption, true, checked, false, true, {}};
}

MenuItem separator() {
    return MenuItem{"", "-", true, false, true, false, {}};
}

Menu systemMenu() {
    return {"Система",
            {checkItem("MMShortTableVisible", "Учет", true),
             checkItem("MMFullTableVisible", "Подробная таблица", false), separator(),
             item("MMRSMonitor", "Мониторинг линии связи"), item("MMTrend", "Тренд"), separator(),
             checkItem("MMBOActive", "БО активен", true),
             checkItem("MMQerryReg", "Режим запроса информации", false), separator(),
             checkItem("MMAutoDefineAdrBO", "Автоматическое определение адреса БО", true),
             item("MMBusScan", "Поиск КРТ на линии…"),
             item("MMSettingsReport", "Отчёт о настройке…"), item("MMPrintReport", "Печать…"),
             separator(), item("MMExit", "Выход")}};
}

// The windows of the configuration blocks, each by its item: the hidden ones stand by the unit
// information, the others open the group of the blocks.
void addBlockEditors(std::vector<MenuItem>& items, bool hidden) {
    // Each pass keeps the order of the table. A hidden entry is still added, with visible false,
    // so its name exists in the menu.
    for (const BlockEditorEntry& editor : kBlockEditors) {
        if (editor.hidden == hidden) {
            items.push_back(item(editor.menuItem, editor.caption, false, !hidden));
        }
    }
}

Menu settingsMenu() {
    std::vector<MenuItem> items{
        item("MMTerminal", "Терминал"),
        checkItem("MMDropEcho", "Отбрасывать эхо RS-485 (копию запроса)", true),
        checkItem("MMAskBeforeStop", "Спрашивать перед командами, останавливающими КРТ", true),
        separator(),
        item("MMAdrBO", "Адрес БО (для ПЭВМ)"),
        item("MMChangeAdrBO", "Смена адреса БО "),
        separator(),
        item("MMBOInfo", "Информация о блоке КРТ")};
    addBlockEditors(items, true);
    items.push_back(separator());
    addBlockEditors(items, false);
    // Elements of a braced list are const, so next is taken by value; that copy can then be moved
    // into items.
    for (MenuItem next : {item("MMDateTime", "Дата и время"), separator(),
                          item("mmReadAllSettings", "Прочитать все настройки"),
                          item("mmWriteAllSettings", "Записать все настройки"),
                          item("mmSignaturesAllSettings", "Сигнатура всех настроек КРТ"),
                          item("mmCompareWithFile", "Сравнить с файлом…"),
                          item("mmSaveSettingsAs", "Сохранить настройки как…"),
                          item("mmWriteFromFile", "Записать из файла…"),
                          item("MMSettingsBackups", "Резервные копии настроек…")}) {
        items.push_back(std::move(next));
    }
    return {"Настройка", std::move(items)};
}

Menu commandsMenu() {
    return {"Команды",
            {item("mmCMD50GetStatusBO", "Запрос состояния БО"), separator(),
             item("MMStartMes", "Начать измерения"), item("MMStopMes", "Прекратить измерения"),
             separator(), item("MMActiveRegOn", "Вкл активный режим"),
             item("MMActiveRegOff", "Выкл активный режим"), separator(),
             item("MMSensorSearch", "Поиск датчиков"), separator(),
             item("MMExitBootLoader", "Выход из загрузчика", false, false),
             item("MMBootLoader", "Загрузчик"), separator(), item("N721", "Сброс контроллера")}};
}

} // namespace

MenuModel BuildMainMenu() {
    return MenuModel({systemMenu(), settingsMenu(), commandsMenu()});
}

} // namespace tl7r
