#include "core/shell/main_menu.h"

namespace tl7r {
namespace {

MenuItem item(const char* name, const char* caption, bool checked = false, bool visible = true) {
    return MenuItem{name, caption, visible, checked, false, false, {}};
}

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
             separator(), item("MMExit", "Выход")}};
}

Menu settingsMenu() {
    return {"Настройка",
            {item("MMTerminal", "Терминал"),
             checkItem("MMDropEcho", "Отбрасывать эхо RS-485 (копию запроса)", true), separator(),
             item("MMAdrBO", "Адрес БО (для ПЭВМ)"), item("MMChangeAdrBO", "Смена адреса БО "),
             separator(), item("MMBOInfo", "Информация о блоке КРТ"),
             item("MMTarTab", "Градуировочные таблицы", false, false), separator(),
             item("MMConnstBO", "Константы БО"), item("MMConstSens", "Константы датчиков"),
             item("MMRelaySettings", "Натройка выходов РЕЛЕ"), item("MMDateTime", "Дата и время"),
             separator(), item("mmReadAllSettings", "Прочитать все настройки"),
             item("mmWriteAllSettings", "Записать все настройки"),
             item("mmSignaturesAllSettings", "Сигнатура всех настроек КРТ")}};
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
