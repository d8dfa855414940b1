/*
 * These tests drive the block windows through the real Qt adapters, with a settings file in a
 * temporary folder and no port opened. The fixture builds the models, then the main window, then
 * the block views on top of both; tests reach windows and controls by object name and open windows
 * through menu actions. Edits go in from either side, typed into a widget or entered through the
 * model, and the other side is then checked. One table of grid descriptions feeds the tests on
 * widths, decimals and edit marks, so they run the same steps on several grids.
 */
#include "app/platform/qt_platform.h"
#include "app/views/block_windows.h"
#include "app/views/form_shell_dialog.h"
#include "app/views/grid_fit.h"
#include "app/views/main_window.h"
#include "core/blocks/tar_table.h"
#include "core/foundation/app_settings.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"
#include "core/shell/configurator_app.h"
#include "wait_for.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace tl7r::app {
namespace {

// The real Qt adapters, a settings file of the unit ready in the folder, the port closed.
class BlockWindowsGuiTest : public ::testing::Test {
protected:
    // The order of the steps matters: the keys and the settings file must be in place before the
    // application reads them, and the models must exist before the windows built on them.
    // platform_ can use dir_ here because dir_ is declared first and is therefore constructed
    // first.
    BlockWindowsGuiTest() : platform_(dir_.filePath(QStringLiteral("ConfigTL7R_VL.ini"))) {
        const std::string folder = dir_.filePath(QStringLiteral("Settings")).toStdString();
        // The same address, 1, is used for the settings file created below and for the tests that
        // load blocks by hand.
        platform_.settingsStore().setValue(setting::kAdrBO, "1");
        platform_.settingsStore().setValue(setting::kSettingsPath, folder);
        // Comes after the two keys above, so address and folder already hold the test's values
        // when the missing ones are filled in.
        AppSettings(platform_.settingsStore()).WriteMissingDefaults(dir_.path().toStdString());
        std::filesystem::create_directories(folder);
        // EXPECT rather than ASSERT, because googletest's fatal assertions return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(CreateDefaultSettingsFile(folder, 1).ok());
        app_ = std::make_unique<ConfiguratorApp>(platform_.platform(),
                                                 StartupEnvironment{dir_.path().toStdString()});
        // The main window is built on a form that app_ owns, so app_ has to exist first and
        // outlive it.
        window_ = std::make_unique<MainWindow>(*app_->MainForm);
        // The main window is passed in as the owner of the views, which is what lets child() find
        // their controls by searching from window_.
        CreateBlockViews(*app_, window_.get());
    }

    // Searches the whole tree below the main window and gives null when no object has both that
    // name and that type. Tests that could meet null assert on the result first.
    template <typename T> T* child(const char* name) const {
        return window_->findChild<T*>(QString::fromUtf8(name));
    }
    QDialog* dialog(const char* className) const { return child<QDialog>(className); }
    // The action must exist, as the result is used unchecked. The slots run before trigger()
    // returns, so tests can look at the window right after it.
    void trigger(const char* menuItem) const { child<QAction>(menuItem)->trigger(); }

public:
    // Public, unlike trigger(), because the functions in gridWindows() get the fixture from
    // outside and have no access to its protected members.
    void open(const char* menuItem) const { trigger(menuItem); }
    // Members are destroyed from the bottom up: the window first, then the models it shows, then
    // the platform, and the folder with its files last. Keep this order when adding members.
    QTemporaryDir dir_;
    QtPlatform platform_;
    std::unique_ptr<ConfiguratorApp> app_;
    std::unique_ptr<MainWindow> window_;
};

// The windows exist, hidden, from the start; the menu action only shows them. That is why each is
// looked up and checked as invisible before its action is triggered.
TEST_F(BlockWindowsGuiTest, TheMenuOpensEachBlockWindowWithItsControls) {
    struct Case {
        const char* menuItem;
        const char* window;
        const char* control;
    };
    const Case cases[] = {
        {"MMConnstBO", "TConstBOForm", "ChkPlotnostWithVlag"},
        {"MMConstSens", "TSensorConstForm", "tblSignalisationConst"},
        {"MMDateTime", "TSetDateTimeForm", "CheckTimeBO"},
    };
    for (const Case& c : cases) {
        QDialog* window = dialog(c.window);
        ASSERT_NE(window, nullptr) << c.window;
        EXPECT_FALSE(window->isVisible()) << c.window;
        trigger(c.menuItem);
        EXPECT_TRUE(window->isVisible()) << c.menuItem;
        EXPECT_NE(window->findChild<QWidget*>(QString::fromUtf8(c.control)), nullptr) << c.control;
    }
    EXPECT_TRUE(child<QCheckBox>("CheckTimeBO")->isChecked()) << "the clock is polled at once";
    // The clock has had no answer to show, since the port is closed, so the label still has its
    // placeholder.
    EXPECT_EQ(child<QLabel>("TimeBO")->text(), QStringLiteral("________        __:__:__"));
}

// Runs one window from end to end: tabs and values from the file, an edit that changes a second
// field, refused texts, both decimal separators, and the window opened from its button.
TEST_F(BlockWindowsGuiTest, TheChannelConstantsWindowShowsTheFileAndOpensTheMinimumSetting) {
    trigger("MMConstSens");
    auto* tabs = child<QTabWidget>("PageControl");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Датчик"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Инструментальные погрешности"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Градуировочная таблица"));
    auto* electric = child<QTableWidget>("tblElectricSettings");
    ASSERT_NE(electric, nullptr);
    ASSERT_EQ(electric->rowCount(), 5);
    // Expected texts are built with the separator the model uses, so the test does not depend on
    // the locale it runs under.
    const char separator = app_->MainForm->decimalSeparator();
    EXPECT_EQ(electric->item(1, 1)->text(),
              QStringLiteral("215") + QChar::fromLatin1(separator) + QStringLiteral("5"));
    EXPECT_EQ(electric->item(1, 0)->text(), QStringLiteral("CK1, параметр платы"));
    EXPECT_EQ(child<QComboBox>("cbChannelSelector")->count(), 8);

    // An edit of Do reaches the model and fills in Kd.
    auto* extended = child<QTableWidget>("tblExtendedConstTable");
    // setText on the item acts like typing: the change signal reaches the model at once. The typed
    // "700" is held with one decimal, as 700.0, and the model works out Kd as 0.897 and shows it
    // in the next row.
    extended->item(0, 1)->setText(QStringLiteral("700"));
    const QString density =
        QStringLiteral("700") + QChar::fromLatin1(separator) + QStringLiteral("0");
    EXPECT_EQ(app_->SensorConstForm->valueText(channel_constants::kDensityField),
              density.toStdString());
    EXPECT_EQ(extended->item(1, 1)->text(),
              QStringLiteral("0") + QChar::fromLatin1(separator) + QStringLiteral("897"));

    // A text the field does not hold is refused where it is typed: the cell shows the model's
    // text again and Kd does not follow it; either separator is taken.
    for (const char* typed : {"7x0", "70000"}) {
        // Kd is set by hand to a value that does not belong to the density. If the refused text
        // below got through, Kd would be worked out anew and the check after the loop would no
        // longer find 0.500.
        extended->item(1, 1)->setText(QStringLiteral("0,5"));
        // "7x0" is no number at all; "70000" is a number, but too large for the field. Both have
        // to end in the same refusal.
        extended->item(0, 1)->setText(QString::fromUtf8(typed));
        EXPECT_EQ(extended->item(0, 1)->text(), density);
        QMessageBox* refusal = platform_.prompts().openBox();
        ASSERT_NE(refusal, nullptr) << typed;
        EXPECT_TRUE(refusal->text().contains(QString::fromUtf8(typed))) << typed;
        refusal->button(QMessageBox::Ok)->click();
        // The closed box is deleted through a deferred event, which does not run by itself inside
        // this loop. Sending it now keeps the next pass from finding the old box instead of a new
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The first part has to be a std::string: adding a char to a bare literal would move the
    // pointer instead of joining text.
    EXPECT_EQ(app_->SensorConstForm->valueText(channel_constants::kKdField),
              std::string("0") + separator + "500");
    // Typed with a point whatever the separator is. The field keeps thousandths, so 0.2 becomes
    // 200 in the encoded block.
    electric->item(4, 1)->setText(QStringLiteral("0.2"));
    EXPECT_EQ(app_->SensorConstForm->EncodeChannelConstants()[12], 200);

    dialog("TSensorConstForm")->findChild<QPushButton*>(QStringLiteral("btnSetMinWlag"))->click();
    QDialog* minimum = dialog("TfrmMinimunAutoSet");
    ASSERT_NE(minimum, nullptr);
    EXPECT_TRUE(minimum->isVisible());
    EXPECT_EQ(minimum->findChild<QLineEdit*>(QStringLiteral("txtLabWlag"))->text(),
              QStringLiteral("0"));
    minimum->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    EXPECT_FALSE(app_->frmMinimunAutoSet->visible());
}

// At the window's own size every value reads whole: "7000" is not "700", "0.581" not "0.5",
// whatever the font. Each value cell's text fits its rect, and the rect lies inside the
// window's width (the grids scroll only up and down); the widest values the fields take are
// tried as well.
TEST_F(BlockWindowsGuiTest, ChannelConstantValuesFitTheirCellsAtTheWindowsSize) {
    // The values go in through the model, and the grids are then measured as they stand in the
    // open window.
    trigger("MMConstSens");
    QDialog* window = dialog("TSensorConstForm");
    const char separator = app_->MainForm->decimalSeparator();
    // The cases are written with a point; this puts in the model's separator, so that the measured
    // text is the one a user would see.
    const auto withSeparator = [separator](const char* number) {
        std::string text = number;
        std::replace(text.begin(), text.end(), '.', separator);
        return text;
    };
    struct Case {
        std::size_t field;
        const char* value;
    };
    const Case cases[] = {{channel_constants::kDensityField, "995"},
                          {channel_constants::kKdField, "0.581"},
                          {6, "65.535"},
                          {7, "6553.5"},
                          {1, "7000"},
                          {13, "65535"}};
    for (const Case& c : cases) {
        // Must succeed: a refused value would leave the old, perhaps shorter, text in the cell and
        // the width check would prove nothing.
        ASSERT_TRUE(app_->SensorConstForm->enterValueText(c.field, withSeparator(c.value)))
            << c.value;
    }
    const QRect inside = window->rect();
    for (const char* name : TSensorConstForm::kGridNames) {
        auto* grid = window->findChild<QTableWidget*>(QString::fromUtf8(name));
        ASSERT_NE(grid, nullptr) << name;
        for (int row = 0; row < grid->rowCount(); ++row) {
            // Both columns are measured, the parameter names in column 0 as well as the values in
            // column 1.
            for (int column = 0; column < 2; ++column) {
                const QTableWidgetItem* item = grid->item(row, column);
                const QRect cell = grid->visualItemRect(item);
                // Measured with the item's own font, as an edited cell is bold and needs more room
                // than a plain one.
                const int needs = QFontMetrics(item->font()).horizontalAdvance(item->text());
                EXPECT_LE(needs, cell.width()) << name << " " << item->text().toStdString();
                // visualItemRect gives viewport coordinates, so the corner is mapped to the dialog
                // before it is compared with the dialog's rect. QRect::right() is the last pixel
                // inside: a cell 100 wide at x 0 has right() 99, so equal right edges still count
                // as inside.
                const QRect shown(grid->viewport()->mapTo(window, cell.topLeft()), cell.size());
                EXPECT_LE(shown.right(), inside.right())
                    << name << " " << item->text().toStdString() << " lies outside the window";
            }
        }
    }
}

// What the user typed stays marked until the unit holds it; a read clears it.
TEST_F(BlockWindowsGuiTest, AnEditedChannelCellIsMarkedUntilTheBlockIsReadAgain) {
    // Follows one edit through its life: the typed cell and the one derived from it are marked,
    // the cell in the next row is not, and loading the block takes the marks away.
    trigger("MMConstSens");
    auto* extended = child<QTableWidget>("tblExtendedConstTable");
    const QFont before = extended->item(0, 1)->font();
    extended->item(0, 1)->setText(QStringLiteral("800"));
    EXPECT_TRUE(app_->SensorConstForm->edited(channel_constants::kDensityField));
    EXPECT_TRUE(extended->item(0, 1)->font().bold());
    EXPECT_EQ(extended->item(0, 1)->background().color(), kEditedBackground);
    EXPECT_TRUE(extended->item(1, 1)->font().bold()) << "Kd follows Do and is written with it";
    EXPECT_FALSE(extended->item(2, 1)->font().bold());

    // The selector is put on the first channel before its block is loaded, so that the loaded
    // block belongs to the channel on show.
    app_->SensorConstForm->cbChannelSelectorChange(0);
    ASSERT_TRUE(app_->SensorConstForm->LoadChannelConstantsFromSettings(1, 1));
    EXPECT_FALSE(app_->SensorConstForm->hasUnwrittenEdits());
    EXPECT_EQ(extended->item(0, 1)->font().bold(), before.bold());
    // No brush, rather than a white one: the cell goes back to the grid's own background.
    EXPECT_EQ(extended->item(0, 1)->background().style(), Qt::NoBrush);
}

// The grids of the block windows, each as the user sees it: the window and tab it is on,
// how its model takes a cell (model column and row from 1), what each view column holds and
// how the window shows the unit's or the file's block again.
struct GridWindow {
    // Goes into the trace, so a failure inside a shared loop tells which grid it came from.
    const char* name;
    std::function<void(BlockWindowsGuiTest&)> open;
    const char* window;
    int tab; // of the channel constants window; -1 for a window of its own
    const char* grid;
    // View column to model column.
    int firstColumn;
    // View columns to visit, counted from 0; adding firstColumn gives the model's column. The
    // calibration table's view column 0 is model column 1, while the relay grid, with firstColumn
    // 0, uses 2 and 3 on both sides.
    std::vector<int> columns;
    // Gives false when the model refuses the text. Model row 1 is row 0 of the widget.
    std::function<bool(ConfiguratorApp&, int column, int row, const std::string&)> enter;
    // What a number column takes; none for a column of list entries.
    std::function<NumberRange(int column)> range;
    // Every text a view column may show at its widest.
    std::function<QStringList(ConfiguratorApp&, int column, char separator)> widest;
    // Loads the block from the settings file, which also ends the edited state.
    std::function<void(ConfiguratorApp&)> reload;
    // The model as its base type, so that the loops can hide any of the windows in the same way.
    std::function<FormModel&(ConfiguratorApp&)> model;
};

// The low end comes first and the high end last; the test of the edit marks relies on this when it
// takes back() as its value.
QStringList rangeEnds(const NumberRange& range, char separator) {
    return {QString::fromStdString(FixedText(range.low, range, separator)),
            QString::fromStdString(FixedText(range.high, range, separator))};
}

// The functions capture nothing and get the application or the fixture at each call, so the table
// holds no reference to a test that has ended.
std::vector<GridWindow> gridWindows() {
    // Shared by the three grids that are tabs of the channel constants window: they have one
    // model, and hiding it hides all three.
    const auto sensor = [](ConfiguratorApp& app) -> FormModel& { return *app.SensorConstForm; };
    return {
        {"calibration table",
         [](BlockWindowsGuiTest& t) { t.open("MMTarTab"); },
         "TTarTabForm",
         -1,
         "TarTable",
         1,
         {0, 1},
         [](ConfiguratorApp& app, int column, int row, const std::string& typed) {
             return app.TarTabForm->enterCellText(column, row, typed);
         },
         &TTarTabForm::columnRange,
         [](ConfiguratorApp&, int column, char separator) {
             return rangeEnds(TTarTabForm::columnRange(column), separator);
         },
         [](ConfiguratorApp& app) { app.TarTabForm->LoadTarTableFromSettings(1, 1); },
         [](ConfiguratorApp& app) -> FormModel& { return *app.TarTabForm; }},
        {"extended table",
         [](BlockWindowsGuiTest& t) { t.open("MMConstSens"); },
         "TSensorConstForm",
         2,
         "ExtendedTarTable",
         1,
         {0, 1},
         [](ConfiguratorApp& app, int column, int row, const std::string& typed) {
             return app.SensorConstForm->extendedTable().enterCellText(column, row, typed);
         },
         &ExtendedTarTableTab::columnRange,
         [](ConfiguratorApp&, int column, char separator) {
             return rangeEnds(ExtendedTarTableTab::columnRange(column), separator);
         },
         [](ConfiguratorApp& app) {
             app.SensorConstForm->extendedTable().LoadExtTarTableFromSettings(1, 11);
         },
         sensor},
        {"instrumental errors",
         [](BlockWindowsGuiTest& t) { t.open("MMConstSens"); },
         "TSensorConstForm",
         1,
         "tblInstrumentalError",
         1,
         {0, 1},
         [](ConfiguratorApp& app, int column, int row, const std::string& typed) {
             return app.SensorConstForm->instrumentalErrors().enterCellText(column, row, typed);
         },
         &InstrumentalErrorTab::columnRange,
         [](ConfiguratorApp&, int column, char separator) {
             return rangeEnds(InstrumentalErrorTab::columnRange(column), separator);
         },
         [](ConfiguratorApp& app) {
             app.SensorConstForm->instrumentalErrors().LoadInstrumentalErrorFromSettings(1, 0);
         },
         sensor},
        {"relays",
         [](BlockWindowsGuiTest& t) { t.open("MMRelaySettings"); },
         "TRelaySettingsForm",
         -1,
         "RelaySettingsGrid",
         0,
         {2, 3},
         [](ConfiguratorApp& app, int column, int row, const std::string& typed) {
             return app.RelaySettingsForm->setCellText(column, row, typed);
         },
         {},
         [](ConfiguratorApp& app, int column, char) {
             // The relay columns take list entries instead of numbers, so every entry offered for
             // row 1 is a candidate for the widest text.
             QStringList texts;
             for (const std::string& entry :
                  app.RelaySettingsForm->RelaySettingsGridGetEditorType(column, 1)) {
                 texts << QString::fromStdString(entry);
             }
             return texts;
         },
         [](ConfiguratorApp& app) { app.RelaySettingsForm->LoadRelaySettingsFromSettings(1); },
         [](ConfiguratorApp& app) -> FormModel& { return *app.RelaySettingsForm; }},
    };
}

// At the window's own size every text a column may hold reads whole, the edited (bold) look
// included: each is put into the first row, and its text must fit the cell by the font's
// metrics, the cell lie inside the grid's view and the window, and the heading fit its section.
TEST_F(BlockWindowsGuiTest, EveryGridsWidestValuesFitTheirCellsAtTheWindowsSize) {
    const char separator = app_->MainForm->decimalSeparator();
    for (const GridWindow& w : gridWindows()) {
        SCOPED_TRACE(w.name);
        w.open(*this);
        QDialog* window = dialog(w.window);
        ASSERT_TRUE(window->isVisible());
        // A tab has to be the current one to be laid out at its real size; -1 means the grid has a
        // window of its own and there is no tab to choose.
        if (w.tab >= 0) {
            child<QTabWidget>("PageControl")->setCurrentIndex(w.tab);
        }
        auto* grid = window->findChild<QTableWidget*>(QString::fromUtf8(w.grid));
        ASSERT_NE(grid, nullptr);
        // Lets the layout events left by showing the window and changing the tab run, as the sizes
        // measured below may be stale until then.
        QApplication::processEvents();
        const QRect inside = window->rect();
        for (const int column : w.columns) {
            const int model = column + w.firstColumn;
            const QString heading = grid->horizontalHeaderItem(column)->text();
            EXPECT_LE(grid->horizontalHeader()->fontMetrics().horizontalAdvance(heading),
                      grid->horizontalHeader()->sectionSize(column))
                << heading.toStdString();
            for (const QString& value : w.widest(*app_, model, separator)) {
                ASSERT_TRUE(w.enter(*app_, model, 1, value.toStdString())) << value.toStdString();
                const QTableWidgetItem* item = grid->item(0, column);
                // The view must show exactly the text that is measured, without reformatting it.
                ASSERT_EQ(item->text(), value);
                const QRect cell = grid->visualItemRect(item);
                EXPECT_LE(QFontMetrics(item->font()).horizontalAdvance(value), cell.width())
                    << value.toStdString();
                EXPECT_LE(cell.right(), grid->viewport()->width()) << value.toStdString();
                const QPoint right = grid->viewport()->mapTo(window, cell.topRight());
                EXPECT_LE(right.x(), inside.right()) << value.toStdString();
            }
        }
        // Hidden through the model, because closing the dialog with these unwritten edits would
        // bring up the question and wait for an answer. It also lets the next grid in the same
        // window start from a fresh opening.
        w.model(*app_).Hide();
    }
}

// A column shows every decimal its numbers keep, so 12 and 12.1 line up, and what it shows
// reads back as the same units.
TEST_F(BlockWindowsGuiTest, AColumnShowsTheSameDecimalsForEveryValueAndReadsThemBack) {
    const char separator = app_->MainForm->decimalSeparator();
    // Counts the characters after the separator: "12,10" has it at index 2 of 5 characters, which
    // gives 5 - 2 - 1 = 2. Without a separator the count is 0.
    const auto decimals = [separator](const QString& shown) {
        const auto at = shown.indexOf(QLatin1Char(separator));
        return at < 0 ? 0 : static_cast<int>(shown.size() - at - 1);
    };
    for (const GridWindow& w : gridWindows()) {
        // The relay grid has an empty range function, as its columns hold list entries, and is
        // passed over.
        if (!w.range) {
            continue;
        }
        SCOPED_TRACE(w.name);
        w.open(*this);
        auto* grid = dialog(w.window)->findChild<QTableWidget*>(QString::fromUtf8(w.grid));
        for (const int column : w.columns) {
            const int model = column + w.firstColumn;
            const NumberRange range = w.range(model);
            // One value without a fraction and one with, to show that the shown decimals come from
            // the column and not from what was typed. A column of whole numbers refuses no test
            // value this way, as it gets 13 in place of 12.1.
            const std::string whole = "12";
            const std::string part =
                range.decimals > 0 ? "12" + std::string(1, separator) + "1" : "13";
            ASSERT_TRUE(w.enter(*app_, model, 1, whole));
            const QString first = grid->item(0, column)->text();
            ASSERT_TRUE(w.enter(*app_, model, 1, part));
            const QString second = grid->item(0, column)->text();
            EXPECT_EQ(decimals(first), range.decimals) << first.toStdString();
            EXPECT_EQ(decimals(second), range.decimals) << second.toStdString();
            // Compares units, not texts: "12" and the padded "12,0" differ as strings but must
            // stand for the same stored number.
            EXPECT_EQ(TypedUnits(first.toStdString(), range), TypedUnits(whole, range));
            EXPECT_EQ(TypedUnits(second.toStdString(), range), TypedUnits(part, range));
        }
        w.model(*app_).Hide();
    }
    // The channel constants likewise: K keeps thousandths, CD1 tenths.
    trigger("MMConstSens");
    auto* electric = child<QTableWidget>("tblElectricSettings");
    // Values straight from the file, with no edit: the trailing zeros have to be there on loading
    // too.
    EXPECT_EQ(electric->item(4, 1)->text(),
              QString::fromStdString("0" + std::string(1, separator) + "100"));
    EXPECT_EQ(electric->item(2, 1)->text(),
              QString::fromStdString("160" + std::string(1, separator) + "0"));
}

// What the user changed is marked until the window shows the unit's or the file's block
// again; a window closed with such a change asks first and stays on "Нет".
TEST_F(BlockWindowsGuiTest, EditsAreMarkedUntilReadAndClosingWithThemAsks) {
    for (const GridWindow& w : gridWindows()) {
        SCOPED_TRACE(w.name);
        w.open(*this);
        QDialog* window = dialog(w.window);
        auto* grid = window->findChild<QTableWidget*>(QString::fromUtf8(w.grid));
        const int column = w.columns.front();
        const int model = column + w.firstColumn;
        // The high end of the range, or the last entry of a list. It has to differ from what the
        // file holds, since the cell is expected to be marked as changed.
        const QString widest = w.widest(*app_, model, app_->MainForm->decimalSeparator()).back();
        ASSERT_TRUE(w.enter(*app_, model, 1, widest.toStdString()));
        EXPECT_TRUE(grid->item(0, column)->font().bold());
        EXPECT_EQ(grid->item(0, column)->background().color(), kEditedBackground);
        // A grid may have a single row, as the error table does with the default file; then there
        // is no neighbour to compare with.
        if (grid->rowCount() > 1) {
            EXPECT_FALSE(grid->item(1, column)->font().bold()) << "only the cell changed";
        }

        QString asked;
        // Set up before reject(), because the question is asked and answered inside that call;
        // afterwards it would be too late.
        answerNextBox(QMessageBox::No, &asked);
        window->reject();
        EXPECT_EQ(asked, QString::fromUtf8(kCloseWithEditsQuestion));
        EXPECT_TRUE(window->isVisible()) << "\"Нет\" keeps the edits and the window";

        w.reload(*app_);
        EXPECT_FALSE(grid->item(0, column)->font().bold());
        EXPECT_EQ(grid->item(0, column)->background().style(), Qt::NoBrush);
        // Cleared so that the check below cannot pass or fail on the text of the first question.
        asked.clear();
        window->reject();
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_FALSE(window->isVisible()) << "nothing unwritten: closes at once";
    }

    // The switches of the common settings, and the unit of the calibration table's volumes.
    trigger("MMConnstBO");
    QDialog* common = dialog("TConstBOForm");
    auto* calendar = common->findChild<QCheckBox*>(QStringLiteral("ChkUseCalendar"));
    calendar->click();
    EXPECT_TRUE(calendar->font().bold());
    // The other answer: with "Да" the window closes and the change is dropped, which the reopening
    // below proves by finding the switch off again.
    answerNextBox(QMessageBox::Yes);
    common->findChild<QPushButton*>(QStringLiteral("btnCloseWindow"))->click();
    EXPECT_FALSE(common->isVisible()) << "\"Да\" lets the edits go";
    trigger("MMConnstBO");
    EXPECT_FALSE(calendar->isChecked()) << "reopened from the file";
    EXPECT_FALSE(calendar->font().bold());

    trigger("MMTarTab");
    auto* volume = dialog("TTarTabForm")->findChild<QCheckBox*>(QStringLiteral("VolMore65535"));
    volume->click();
    EXPECT_TRUE(volume->font().bold());
    EXPECT_TRUE(app_->TarTabForm->hasUnwrittenEdits());
}

// A read answer of another channel turns the model's selector (the core tests drive that
// through the line); the window shows the turn and the tables of that channel, here an
// error table never written: no rows.
TEST_F(BlockWindowsGuiTest, TheSelectorShowsTheChannelTheModelTurnsTo) {
    const std::string folder = dir_.filePath(QStringLiteral("Settings")).toStdString();
    SettingsImage image = DefaultSettingsImage();
    // Blanks the table of selector index 3: tables are 128 bytes apart, so it begins at 27136 + 3
    // * 128 = 27520 and ends at byte 27647. The other channels keep their defaults, which is why
    // index 0 still shows one row.
    std::fill_n(image.begin() + 27136 + 3 * 128, 128, std::uint8_t{0xFF});
    // Written before the window is opened, so that the blank table is what the models read.
    ASSERT_TRUE(WriteSettingsBlock(folder, 1, 0, image).ok());
    trigger("MMConstSens");
    auto* selector = child<QComboBox>("cbChannelSelector");
    auto* errors = child<QTableWidget>("tblInstrumentalError");
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(selector->currentIndex(), 0);
    EXPECT_EQ(errors->rowCount(), 1);

    // Called on the model, not on the combo box, to test the direction from model to window.
    app_->SensorConstForm->cbChannelSelectorChange(3);
    EXPECT_EQ(selector->currentIndex(), 3);
    EXPECT_EQ(errors->rowCount(), 0);
    // The row count box stays at 1 even though the table has no rows, so it cannot be taken as the
    // number of rows shown.
    EXPECT_EQ(child<QSpinBox>("IstrumentalErrorTableRowCount")->value(), 1);
}

// Tests both directions for the switches, then two ways of closing: the window's own button and
// the dialog's close().
TEST_F(BlockWindowsGuiTest, CheckBoxesAndClosingFollowTheModel) {
    trigger("MMConnstBO");
    QDialog* window = dialog("TConstBOForm");
    window->findChild<QCheckBox*>(QStringLiteral("ChkUseCalendar"))->setChecked(true);
    // Compares the whole value, so the click must set this one bit and leave the other switches
    // off.
    EXPECT_EQ(app_->ConstBOForm->flags(), 0x04);
    // 0x11 is 0x10 and 0x01 without 0x04: the calendar switch must go off while ActiveReg comes
    // on, so the view has to clear boxes as well as set them.
    app_->ConstBOForm->setFlags(0x11);
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("ActiveReg"))->isChecked());
    EXPECT_FALSE(window->findChild<QCheckBox*>(QStringLiteral("ChkUseCalendar"))->isChecked());
    // No answer is set up here, so the window has to close without the question about unwritten
    // edits.
    window->findChild<QPushButton*>(QStringLiteral("btnCloseWindow"))->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(app_->ConstBOForm->visible());

    trigger("MMDateTime");
    dialog("TSetDateTimeForm")->close();
    EXPECT_FALSE(app_->SetDateTimeForm->CheckTimeBO) << "closing stops the polling";
}

// The small windows belong to the main window: above it, not above every program on the desktop.
TEST_F(BlockWindowsGuiTest, SmallWindowsAreOwnedByTheMainWindow) {
    const auto windows = window_->findChildren<FormShellDialog*>();
    // Without this an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(windows.empty());
    for (const FormShellDialog* window : windows) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(window->parentWidget(), window_.get());
        // A widget with a parent is normally drawn inside it; these must stay windows of their own
        // and use the parent only as owner.
        EXPECT_TRUE(window->isWindow());
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
}

// The window opened from the menu finds its file missing before it shows; the box must not
// stay under it, over the main window.
TEST_F(BlockWindowsGuiTest, ABoxAskedByABlockWindowOpensOverIt) {
    // The fixture has already created the file, so it is removed here, before the menu action
    // makes the window look for it.
    std::filesystem::remove(
        SettingsFileName(dir_.filePath(QStringLiteral("Settings")).toStdString(), 1));
    window_->show();
    trigger("MMConnstBO");
    QDialog* window = dialog("TConstBOForm");
    ASSERT_TRUE(window->isVisible());
    // The box may come up, or get its parent, only after the event loop has run, so the test waits
    // for both conditions instead of looking once.
    ASSERT_TRUE(waitFor([&] {
        const QMessageBox* box = platform_.prompts().openBox();
        return box != nullptr && box->parentWidget() == window;
    }));
    QMessageBox* box = platform_.prompts().openBox();
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isWindow());
    box->button(QMessageBox::Ok)->click();
    // Removes the first box for good before the next question is provoked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A click in the window asks over it.
    QWidget* askedOver = nullptr;
    // Queued before the click, because the click does not return while the question is open: the
    // timer fires in the question's own event loop, notes its parent and closes it with No. If no
    // box is active, askedOver stays null and the check below fails.
    QTimer::singleShot(0, window, [&askedOver] {
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            askedOver = question->parentWidget();
            question->done(QMessageBox::No);
        }
    });
    window->findChild<QPushButton*>(QStringLiteral("btnWriteCommonSettings"))->click();
    EXPECT_EQ(askedOver, window);
}

// The buttons that talk to the unit name the command they send and answer the same keys in
// every block window.
TEST_F(BlockWindowsGuiTest, UnitButtonsNameTheirCommandAndTakeTheirKeys) {
    // An empty key sequence in a case means that the button must have no shortcut, which is
    // checked like the others.
    struct Case {
        const char* button;
        const char* command;
        QKeySequence keys;
    };
    const Case cases[] = {
        {"btnWriteCommonSettings", "CMD65: запись общих настроек",
         QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"btnReadCommonSettings", "CMD66: чтение общих настроек",
         QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"btnReadConst", "CMD54: чтение констант канала", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"btnCheckSignatures", "CMD55: сигнатура констант канала",
         QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"btnInstrumentalErrorTableWriteToBO", "CMD62: запись таблицы погрешности",
         QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"btnReadRelaySettings", "CMD69: чтение настроек реле", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"SetDateTime", "CMD77: установка даты и времени", QKeySequence()},
        {"btnSend98", "CMD98: автоустановка мин. влажности", QKeySequence()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The buttons are found and checked without opening their windows, as the views are built
        // by the fixture.
        const auto* button = child<QPushButton>(c.button);
        ASSERT_NE(button, nullptr);
        // Only the start is compared, so the tooltip may go on after the command's name.
        EXPECT_TRUE(button->toolTip().startsWith(QString::fromUtf8(c.command)))
            << button->toolTip().toStdString();
        EXPECT_EQ(button->shortcut(), c.keys);
    }
}

} // namespace
} // namespace tl7r::app
