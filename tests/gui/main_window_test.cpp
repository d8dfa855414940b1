/*
 * Builds the main window over the real Qt adapters and checks it against the models behind it.
 * Most tests either change a model and read the widget, or trigger a widget and read the model, so
 * both directions of the binding are covered. Others measure drawn texts with the font in use, to
 * show that the status bar, tables and headers cut nothing at given window sizes. The last one
 * sends key events to the one-value dialogs. The fixture writes its settings first, then builds
 * the application, then the window on its main form.
 */
#include "app/platform/qt_platform.h"
#include "app/views/form_shell_dialog.h"
#include "app/views/main_window.h"
#include "app/views/shell_dialogs.h"
#include "core/foundation/app_settings.h"
#include "core/shell/configurator_app.h"
#include "measure_fixture.h"
#include "wait_for.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <QDate>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <gtest/gtest.h>

#include <memory>

namespace tl7r::app {
namespace {

using test::Cmd52;
using test::decodedAnswer;
using test::DecodedFrame;
using test::layOut;

// The real Qt adapters over a settings file of its own; the port is never opened.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : platform_(dir_.filePath(QStringLiteral("ConfigTL7R_VL.ini"))) {
        // The address is stored before the defaults are filled in and before the application reads
        // the store. WriteMissingDefaults adds just what is absent, so 17 stays and turns up in
        // status panel 4.
        platform_.settingsStore().setValue(setting::kAdrBO, "17");
        AppSettings(platform_.settingsStore()).WriteMissingDefaults(dir_.path().toStdString());
        app_ = std::make_unique<ConfiguratorApp>(platform_.platform(),
                                                 StartupEnvironment{dir_.path().toStdString()});
        window_ = std::make_unique<MainWindow>(form());
    }

    TMainForm& form() { return *app_->MainForm; }
    template <typename T> T* child(const char* name) const {
        return window_->findChild<T*>(QString::fromUtf8(name));
    }
    QAction* action(const std::string& name) const { return child<QAction>(name.c_str()); }
    QString panelText(std::size_t index) const {
        return child<QLabel>(QStringLiteral("StatusPanel%1").arg(index).toUtf8().constData())
            ->text();
    }

    // Each member needs the ones above it: the settings file lies in the directory, the
    // application runs on the platform, the window shows the application's form. They are
    // destroyed in reverse, so the window goes while its form still exists.
    QTemporaryDir dir_;
    QtPlatform platform_;
    std::unique_ptr<ConfiguratorApp> app_;
    std::unique_ptr<MainWindow> window_;
};

// The menus come in menu bar order. A top entry without a submenu would give a null pointer in its
// place, so the result lines up with the bar by index.
std::vector<QMenu*> menus(const QMainWindow& window) {
    std::vector<QMenu*> result;
    for (QAction* top : window.menuBar()->actions()) {
        result.push_back(top->menu());
    }
    return result;
}

// Items by name, "-" for a separator.
std::string layoutOf(const QMenu& menu) {
    std::string layout;
    for (const QAction* action : menu.actions()) {
        // A space goes before each item but the first, so two items around a separator read
        // "MMStopMes - MMActiveRegOn".
        if (!layout.empty()) {
            layout += ' ';
        }
        layout += action->isSeparator() ? std::string("-") : action->objectName().toStdString();
    }
    return layout;
}

TEST_F(MainWindowTest, MenuBarHoldsTheTreeWithTheModelsCaptionsAndMarks) {
    const std::vector<std::pair<QString, std::string>> expected{
        {QStringLiteral("Система"),
         "MMShortTableVisible MMFullTableVisible - MMRSMonitor MMTrend - MMBOActive MMQerryReg - "
         "MMAutoDefineAdrBO MMBusScan MMSettingsReport MMPrintReport - MMExit"},
        {QStringLiteral("Настройка"),
         "MMTerminal MMDropEcho MMAskBeforeStop - MMAdrBO MMChangeAdrBO - MMBOInfo MMTarTab - "
         "MMConnstBO "
         "MMConstSens "
         "MMRelaySettings MMDateTime - mmReadAllSettings mmWriteAllSettings "
         "mmSignaturesAllSettings mmCompareWithFile mmSaveSettingsAs mmWriteFromFile "
         "MMSettingsBackups"},
        {QStringLiteral("Команды"),
         "mmCMD50GetStatusBO - MMStartMes MMStopMes - MMActiveRegOn MMActiveRegOff - "
         "MMSensorSearch - MMExitBootLoader MMBootLoader - N721"},
    };
    const auto shown = menus(*window_);
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].second);
        // Qt marks the shortcut letter of a caption with an ampersand. It is taken out here
        // because the expected captions, like those of the model, are compared without it.
        EXPECT_EQ(shown[i]->title().remove(QLatin1Char('&')), expected[i].first);
        EXPECT_EQ(layoutOf(*shown[i]), expected[i].second);
        for (const QAction* shownItem : shown[i]->actions()) {
            if (shownItem->isSeparator()) {
                continue;
            }
            // The expected caption, visibility and mark come from the model's item of the same
            // name, so an action's object name has to equal its item's name. A hidden item still
            // counts in the layout above.
            const MenuItem& item = form().menu().item(shownItem->objectName().toStdString());
            EXPECT_EQ(shownItem->text().remove(QLatin1Char('&')).toStdString(), item.caption);
            EXPECT_EQ(shownItem->isVisible(), item.visible) << item.name;
            EXPECT_EQ(shownItem->isChecked(), item.checked) << item.name;
        }
    }
}

// Every item of a menu has a letter of its own, and never a sign no word begins with.
TEST_F(MainWindowTest, MenuItemsTakeLettersOfTheirOwn) {
    for (const QMenu* menu : menus(*window_)) {
        // Letters are collected for one menu at a time; the same letter may serve again in another
        // menu.
        QString taken;
        for (const QAction* item : menu->actions()) {
            const qsizetype at = item->text().indexOf(QLatin1Char('&'));
            if (item->isSeparator() || at < 0) {
                continue;
            }
            // Lower case makes the comparison blind to case, and one check against the small soft
            // sign, U+044C, covers the capital too. In "Сра&внить" the ampersand is at 3, so the
            // letter is the "в" at 4.
            const QChar letter = item->text().at(at + 1).toLower();
            EXPECT_FALSE(taken.contains(letter)) << item->text().toStdString();
            EXPECT_NE(letter, QChar(0x044C)) << item->text().toStdString();
            taken += letter;
        }
    }
    EXPECT_EQ(action("mmCompareWithFile")->text(), QStringLiteral("Сра&внить с файлом…"));
    EXPECT_EQ(action("mmSaveSettingsAs")->text(), QStringLiteral("Со&хранить настройки как…"));
    EXPECT_EQ(action("mmWriteFromFile")->text(), QStringLiteral("Записать из &файла…"));
}

TEST_F(MainWindowTest, MenuItemsStartHiddenOrCheckedAsDesigned) {
    struct Case {
        const char* name;
        const char* caption;
        bool visible;
        bool checked;
    };
    const Case cases[] = {
        {"MMShortTableVisible", "Учет", true, true},
        {"MMBOActive", "БО активен", true, true},
        {"MMAutoDefineAdrBO", "Автоматическое определение адреса БО", true, true},
        {"MMTarTab", "Градуировочные таблицы", false, false},
        {"MMExitBootLoader", "Выход из загрузчика", false, false},
        {"MMBootLoader", "Загрузчик", true, false},
        {"MMChangeAdrBO", "Смена адреса БО ", true, false},
        {"MMExit", "Выход", true, false},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.name);
        const QAction* shown = action(expected.name);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text().remove(QLatin1Char('&')), QString::fromUtf8(expected.caption));
        // An action's visibility is its own flag, so it can be read although the window has not
        // been shown. The captions are compared to the last character, including the trailing
        // space of "Смена адреса БО ".
        EXPECT_EQ(shown->isVisible(), expected.visible);
        EXPECT_EQ(shown->isChecked(), expected.checked);
    }
}

TEST_F(MainWindowTest, MenuClicksGoThroughTheModelAndModelChangesShow) {
    // The first click has to clear the mark in the model and on the action alike; the second puts
    // it back.
    action("MMAutoDefineAdrBO")->trigger();
    EXPECT_FALSE(form().menu().item("MMAutoDefineAdrBO").checked);
    EXPECT_FALSE(action("MMAutoDefineAdrBO")->isChecked());
    action("MMAutoDefineAdrBO")->trigger();
    EXPECT_TRUE(action("MMAutoDefineAdrBO")->isChecked());

    // An item without an action keeps its mark, whatever Qt did on the click.
    action("MMShortTableVisible")->trigger();
    EXPECT_TRUE(action("MMShortTableVisible")->isChecked());

    // Loader mode swaps the two items: the way out appears and the way in disappears. No click is
    // involved, so the window must follow the model by itself.
    form().loaderMode().set(true);
    EXPECT_TRUE(action("MMExitBootLoader")->isVisible());
    EXPECT_FALSE(action("MMBootLoader")->isVisible());
}

TEST_F(MainWindowTest, StatusBarPanelsShowTheModel) {
    const std::pair<std::size_t, QString> cases[] = {
        {1, QStringLiteral("Терминал")},
        {3, QStringLiteral("Адрес БО")},
        {4, QStringLiteral("17")},
        {5, QStringLiteral("RX")},
        {7, QStringLiteral("TX")},
        {9, QStringLiteral("Ошибка CRC")},
        {0, QString()},
        {2, QString()},
    };
    for (const auto& [index, text] : cases) {
        EXPECT_EQ(panelText(index), text) << "panel " << index;
    }
    // The model's widths are lower bounds; a panel may be wider where its font needs it.
    for (std::size_t index = 0; index < kStatusPanelCount; ++index) {
        const auto* panel =
            child<QLabel>(QStringLiteral("StatusPanel%1").arg(index).toUtf8().constData());
        EXPECT_GE(panel->minimumWidth(), form().statusBar().panel(index).width)
            << "panel " << index;
    }

    form().statusBar().setText(panel::kPortName, "/dev/ttyUSB0");
    EXPECT_EQ(panelText(panel::kPortName), QStringLiteral("/dev/ttyUSB0"));

    // The warning is set on panel::kConnection and looked for on StatusPanel11, so both have to
    // name the same panel.
    auto* connection = child<QLabel>("StatusPanel11");
    // What is drawn, away from the frame and the text.
    const auto background = [connection] {
        return connection->grab().toImage().pixelColor(3, 3).name();
    };
    const QString calm = background();
    form().statusBar().setWarning(panel::kConnection, true);
    EXPECT_NE(background(), calm);
    form().statusBar().setWarning(panel::kConnection, false);
    EXPECT_EQ(background(), calm);
}

// Whether every panel shows its text whole, by the label's font and the room its frame and
// indent leave.
void expectPanelsWhole(const QMainWindow& window) {
    // A missing panel ends this function but not the test that called it. For a left-aligned label
    // with 80 pixels of contents and an indent of 4 the room is 76: a text 76 wide passes, one of
    // 77 fails.
    for (std::size_t index = 0; index < kStatusPanelCount; ++index) {
        const auto* panel = window.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(index));
        ASSERT_NE(panel, nullptr);
        // A label indents a text it aligns to a side, not a centred one.
        const bool centred = (panel->alignment() & Qt::AlignHCenter) != 0;
        const int room = panel->contentsRect().width() - (centred ? 0 : panel->indent());
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), room)
            << "panel " << index << " \"" << panel->text().toStdString() << "\"";
    }
}

// The window grows to what the panels need rather than cut "Ошибка CRC"; at the desktop's
// font, and at a larger one, its first size shows every panel whole.
TEST_F(MainWindowTest, AtItsFirstSizeTheStatusBarShowsEveryPanelWhole) {
    // The font set below belongs to the whole application, so the old one is kept and put back at
    // the end for the tests that follow.
    const QFont desktop = QApplication::font();
    for (const int larger : {0, 4}) {
        SCOPED_TRACE(larger);
        QFont font = desktop;
        font.setPointSize(desktop.pointSize() + larger);
        QApplication::setFont(font);
        // Each font gets a new window, since the fixture's window was built before the font
        // changed and the size under test is the first one. The panels are then filled with long
        // texts before the window is shown.
        MainWindow window(form());
        form().statusBar().setText(panel::kPortName, "COM15");
        form().statusBar().setText(panel::kUnitAddress, "255");
        form().statusBar().setText(panel::kConnection, "ответ 999 с назад");
        window.show();
        ASSERT_TRUE(waitFor([&window] { return window.isVisible(); }));
        QApplication::processEvents();
        // The first width is 858 unless the panels need more: a minimum of 840 gives 858, a
        // minimum of 900 gives 900. The check below asks the larger font to push the minimum past
        // 858, which shows that the font is taken into account.
        EXPECT_EQ(window.width(), std::max(858, window.minimumWidth()));
        expectPanelsWhole(window);
        if (larger > 0) {
            EXPECT_GT(window.minimumWidth(), 858) << "a larger font needs a wider window";
        }
    }
    QApplication::setFont(desktop);
}

// The fields of a full record stamped today at 18:49:07 on channel index 0.
Cmd52 todayAt184907(std::uint16_t t1) {
    const QDate today = QDate::currentDate();
    Cmd52 record = Cmd52{}.on(0);
    record.t1 = t1;
    // The stamp runs from the smallest unit up: second, minute, hour, day, month, and the year
    // counted from 2000, so 2031 would be stored as 31. The date is the current one because the
    // records go into today's table.
    record.stamp = {7,
                    49,
                    18,
                    static_cast<std::uint8_t>(today.day()),
                    static_cast<std::uint8_t>(today.month()),
                    static_cast<std::uint8_t>(today.year() - 2000)};
    return record;
}

// A text that fits its cell by the font the view draws it with, beside the style's margins.
void expectCellWhole(const QTableView& view, int row, int column) {
    // The font comes from the model's font role, because a cell may be drawn in another font than
    // the view's own. The margin is the style's focus frame margin plus one pixel, on both sides:
    // with a margin of 3 a text 50 wide needs a column of 56.
    const QModelIndex index = view.model()->index(row, column);
    const QString shown = index.data(Qt::DisplayRole).toString();
    const QFont font = index.data(Qt::FontRole).value<QFont>();
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown) + 2 * margin,
              view.visualRect(index).width())
        << view.objectName().toStdString() << " column " << column << " \"" << shown.toStdString()
        << "\"";
}

// The same measurement for a caption, with the header's own font and margin against the section's
// width. The section size can be read for a column that is scrolled out of sight.
void expectHeaderWhole(const QTableView& view, int column) {
    const QString caption = view.model()->headerData(column, Qt::Horizontal).toString();
    const QFont font =
        view.model()->headerData(column, Qt::Horizontal, Qt::FontRole).value<QFont>();
    const int margin = view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &view);
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(caption) + 2 * margin,
              view.horizontalHeader()->sectionSize(column))
        << view.objectName().toStdString() << " header " << caption.toStdString();
}

// A small laptop's window, not maximized: the time shows whole on both pages, every value and
// every header of the channel page too, and a column gives 12 and 12.1 the same decimals.
TEST_F(MainWindowTest, AtALaptopsSizeNothingOfTheLiveTablesIsCut) {
    LiveMeasurements& live = form().liveMeasurements();
    // The tables are attached and today's table is made before the first answer is handled, so
    // that both records have a place to go.
    window_->attachMeasurements(live);
    live.TimerNewDayCheckTimer(); // today's table, as the first tick of the day watch makes it
    window_->show();
    window_->resize(1024, 640);
    // Showing and resizing may take effect later, so the measurements wait until the window really
    // has the width they are meant for.
    ASSERT_TRUE(waitFor([this] { return window_->isVisible() && window_->width() == 1024; }));

    DecodedFrame buffers;
    // Both records are for the same channel and second and differ in one value. The channel page
    // keeps a row for each, while the system page is read at its first row.
    for (const std::uint16_t t1 : {std::uint16_t{120}, std::uint16_t{121}}) {
        layOut(buffers, todayAt184907(t1));
        live.HandleCMD52Answer(decodedAnswer(buffers));
    }
    auto* pages = child<QTabWidget>("PageControl1");
    const auto* system = child<QTableView>("SmallTableInfo");
    const auto* channel = child<QTableView>("ChannelFullGrid");
    QApplication::processEvents();
    EXPECT_EQ(system->model()->index(0, 1).data().toString(), QStringLiteral("18:49:07"));
    // The alarm and status columns wrap their words in the tall rows.
    for (int column = 0; column < 9; ++column) {
        expectCellWhole(*system, 0, column);
    }

    pages->setCurrentIndex(1);
    // The page has just come to the front; its pending layout has to run before column widths are
    // measured.
    QApplication::processEvents();
    ASSERT_EQ(channel->model()->rowCount(), 2);
    for (int column = 0; column < kTableColumns; ++column) {
        expectHeaderWhole(*channel, column);
        expectCellWhole(*channel, 0, column);
        expectCellWhole(*channel, 1, column);
    }
    // The first row must show 120 with its zero kept, as 12.0 beside 12.1. Comparing lengths and
    // the last character leaves the decimal separator open.
    const QString whole = channel->model()->index(0, 4).data().toString();
    const QString tenth = channel->model()->index(1, 4).data().toString();
    EXPECT_EQ(whole.size(), tenth.size()) << whole.toStdString() << " / " << tenth.toStdString();
    EXPECT_TRUE(whole.startsWith(QStringLiteral("12"))) << whole.toStdString();
    EXPECT_TRUE(whole.endsWith(QLatin1Char('0'))) << whole.toStdString();
    // Numbers stand right-aligned, their decimals one under the other.
    EXPECT_EQ(channel->model()->index(0, 4).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
}

TEST_F(MainWindowTest, LightsShowTheirBarsPosition) {
    LineLights& lights = form().lights();
    for (IndicatorBar* light : {&lights.RXBar, &lights.TXBar, &lights.CRCFailedInicator}) {
        SCOPED_TRACE(light->name());
        const auto* bar = child<QProgressBar>(light->name().c_str());
        ASSERT_NE(bar, nullptr);
        // The bar is checked dark before, lit during and dark after, so a bar stuck in either
        // state fails. Its maximum equals the lit position, which means a lit lamp is a completely
        // filled bar.
        EXPECT_EQ(bar->value(), IndicatorBar::kDark);
        light->setPosition(IndicatorBar::kLit);
        EXPECT_EQ(bar->value(), IndicatorBar::kLit);
        EXPECT_EQ(bar->maximum(), IndicatorBar::kLit);
        light->setPosition(IndicatorBar::kDark);
        EXPECT_EQ(bar->value(), IndicatorBar::kDark);
    }
    // A progress bar is filled with the palette's highlight colour, so this is the colour of the
    // lit lamp.
    EXPECT_EQ(child<QProgressBar>("RXBar")->palette().color(QPalette::Highlight),
              QColor(Qt::green));
}

TEST_F(MainWindowTest, WindowCarriesCaptionPagesAndChannelSwitch) {
    EXPECT_EQ(window_->windowTitle(),
              QStringLiteral("Настройка и отладка системы ТЛ-7Р::Влагомер"));
    // The design's sizes, or wider where the status bar needs it in this desktop's font.
    EXPECT_GE(window_->minimumWidth(), 800);
    EXPECT_EQ(window_->minimumHeight(), 600);
    // The width follows the minimum once that passes 858; the height stays at 600 in either case.
    EXPECT_EQ(window_->size(), QSize(std::max(858, window_->minimumWidth()), 600));

    const auto* pages = child<QTabWidget>("PageControl1");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("По системе"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("По каналу"));
    // The search starts from the page and not from the window, so a table placed on the wrong page
    // would not be found.
    EXPECT_NE(pages->widget(0)->findChild<QTableView*>(QStringLiteral("SmallTableInfo")), nullptr);
    EXPECT_NE(pages->widget(1)->findChild<QTableView*>(QStringLiteral("ChannelFullGrid")), nullptr);

    const auto* channels =
        pages->widget(1)->findChild<QComboBox*>(QStringLiteral("cbChannelSwitch"));
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->currentText(), QStringLiteral("Канал 1"));
    EXPECT_EQ(channels->itemText(channels->count() - 1), QStringLiteral("Канал 8"));
}

TEST_F(MainWindowTest, RestoreTimerMaximizesTheWindow) {
    window_->show();
    // The handler is called directly, so the test does not wait for the timer to run out.
    form().RestoreTimerTimer();
    EXPECT_TRUE(window_->windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(MainWindowTest, ShellDialogFollowsItsModelAndReportsClosing) {
    FormModel& model = *app_->COMMPortForm;
    // The dialog has the window as its parent but lives on the stack. It is destroyed at the end
    // of the test, before the fixture's window, and so removes itself from the parent in time.
    FormShellDialog dialog(model, window_.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Терминал"));
    EXPECT_FALSE(dialog.isVisible());

    model.Show();
    EXPECT_TRUE(dialog.isVisible());
    // Closing by hand has to reach the model; otherwise the model would still count as visible and
    // the next Show() could not be told from a repeated one.
    dialog.close();
    EXPECT_FALSE(model.visible());

    model.Show();
    model.Hide();
    EXPECT_FALSE(dialog.isVisible());
}

// The events are sent synchronously to the given widget, so their effects are there on return. A
// key the widget does not accept travels on to its parents, which is how Esc and Enter typed in a
// field reach the dialog.
void pressKey(QWidget* target, int key, const QString& typed = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
    QApplication::sendEvent(target, &release);
}

void type(QWidget* target, const QString& typed) {
    for (const QChar c : typed) {
        // Qt's key codes for Latin letters, digits and common signs equal their upper-case
        // character codes, so '9' gives Qt::Key_9. The typed text itself keeps its case.
        pressKey(target, c.toUpper().unicode(), QString(c));
    }
}

// The dialogs that ask for one value: shown again they take the keys in their first field,
// Esc does what their cancel does, Enter presses their answer.
TEST_F(MainWindowTest, AddressAndPortDialogsTakeKeysEnterAndEsc) {
    // The dialogs are owned by the window, their parent, which deletes them. They are found below
    // by object name and opened through the menu items.
    new PortDialog(*app_->COMMPortForm, window_.get());
    new AddressDialog(*app_->SetAdrBOForm, form().statusBar(), window_.get());
    new ChangeAddressDialog(*app_->ChangeAdrBOForm, window_.get());
    // What the answers refuse is said in a box; it is closed as it comes.
    QTimer closer;
    // A modal box runs an event loop of its own inside the key press, so the test could not go on
    // to close it. The timer still fires in that loop. It looks for the box in two places: the
    // active modal widget and the one the platform's prompts hold open.
    QObject::connect(&closer, &QTimer::timeout, [this] {
        if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            modal->done(QMessageBox::Ok);
        }
        if (QMessageBox* box = platform_.prompts().openBox()) {
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(5);

    struct Case {
        const char* item;
        const char* dialog;
        const char* field;
        const char* answer;
        const char* cancel;
        const char* typed;
    };
    const Case cases[] = {
        {"MMAdrBO", "TSetAdrBOForm", "AdrBOText", "BtnOk", "BtnCancel", "21"},
        {"MMChangeAdrBO", "TChangeAdrBOForm", "txtNewAdr", "btnWriteBOAdr", "btnCancel", "999"},
        {"MMTerminal", "TCOMMPortForm", "COMMText", "BtnOk", "BtnCancel", "/dev/none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        auto* dialog = child<QDialog>(c.dialog);
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QWidget*>(QString::fromUtf8(c.field));
        auto* answer = dialog->findChild<QPushButton*>(QString::fromUtf8(c.answer));
        auto* cancel = dialog->findChild<QPushButton*>(QString::fromUtf8(c.cancel));
        ASSERT_TRUE(field && answer && cancel);
        int answered = 0;
        int cancelled = 0;
        // The counters watch the buttons and not the dialog's result, so Esc and Enter pass only
        // if they really click cancel and answer.
        QObject::connect(answer, &QPushButton::clicked, dialog, [&answered] { ++answered; });
        QObject::connect(cancel, &QPushButton::clicked, dialog, [&cancelled] { ++cancelled; });
        // Enter in a field clicks the dialog's default button, so the answer has to be that
        // button.
        EXPECT_TRUE(answer->isDefault());

        // Two rounds, because a dialog that was closed could come back with the focus where it was
        // left. Each round types a 9 and drops it with Esc: cancel has been clicked once after the
        // first and twice after the second, answer not at all.
        for (int shown = 0; shown < 2; ++shown) {
            action(c.item)->trigger();
            ASSERT_TRUE(dialog->isVisible());
            QWidget* focused = dialog->focusWidget();
            ASSERT_NE(focused, nullptr);
            // The field may be a compound widget whose inner editor has the focus, so a child of
            // it is accepted too.
            EXPECT_TRUE(focused == field || field->isAncestorOf(focused)) << shown;
            type(focused, QStringLiteral("9"));
            pressKey(focused, Qt::Key_Escape);
            EXPECT_FALSE(dialog->isVisible()) << shown;
            EXPECT_EQ(cancelled, shown + 1);
            EXPECT_EQ(answered, 0);
        }

        action(c.item)->trigger();
        QWidget* focused = dialog->focusWidget();
        type(focused, QString::fromUtf8(c.typed));
        pressKey(focused, Qt::Key_Return);
        EXPECT_EQ(answered, 1);
        // Still the two cancels from the rounds above: Enter must not add one.
        EXPECT_EQ(cancelled, 2);
        // A dialog whose answer was refused may still be open; hiding it lets the next case start
        // with none in the way.
        dialog->hide();
    }
    // The unit started at 17 and a 9 was typed and cancelled twice. Exactly "21" shows that
    // neither was left in front of the new digits.
    EXPECT_EQ(form().unitAddress().text(), "21") << "the address typed after Esc replaced the old";
}

} // namespace
} // namespace tl7r::app
