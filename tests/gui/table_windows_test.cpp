/*
 * Drives the table windows through their real widgets and checks both what the widgets show and
 * what the forms behind them hold. One fixture runs the Qt platform over a default settings file
 * in a temporary folder; the other puts the windows over a fake line and fake timers, so a
 * transfer can be held half way. Tests open a window by triggering its menu action, find widgets
 * by object name, act on them as a user would and then read the form's own table.
 */
#include "app/platform/qt_file_dialogs.h"
#include "app/platform/qt_platform.h"
#include "app/views/block_windows.h"
#include "app/views/main_window.h"
#include "core/foundation/app_settings.h"
#include "core/settings/settings_file.h"
#include "core/shell/configurator_app.h"
#include "frame_text.h"
#include "settings_windows_fixture.h"
#include "wait_for.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tl7r::app {
namespace {

// The real Qt adapters, the unit's default settings file in the folder, the port closed.
class TableWindowsGuiTest : public ::testing::Test {
protected:
    // The settings folder and address 1 are stored, and the default file for that same address is
    // written, before the app is built, so it starts with a file to read. The block views come
    // last and are given the main window, because child() looks for their dialogs beneath it.
    TableWindowsGuiTest() : platform_(dir_.filePath(QStringLiteral("ConfigTL7R_VL.ini"))) {
        const std::string folder = dir_.filePath(QStringLiteral("Settings")).toStdString();
        platform_.settingsStore().setValue(setting::kAdrBO, "1");
        platform_.settingsStore().setValue(setting::kSettingsPath, folder);
        AppSettings(platform_.settingsStore()).WriteMissingDefaults(dir_.path().toStdString());
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(CreateDefaultSettingsFile(folder, 1).ok());
        app_ = std::make_unique<ConfiguratorApp>(platform_.platform(),
                                                 StartupEnvironment{dir_.path().toStdString()});
        window_ = std::make_unique<MainWindow>(*app_->MainForm);
        CreateBlockViews(*app_, window_.get());
    }

    // findChild searches the whole tree below the main window and gives null when name or type
    // does not match, so a result used further needs an assertion first. trigger() has none: a
    // wrong item name there crashes the test instead of failing it.
    template <typename T> T* child(const char* name) const {
        return window_->findChild<T*>(QString::fromUtf8(name));
    }
    void trigger(const char* menuItem) const { child<QAction>(menuItem)->trigger(); }

    // The order of these members matters: platform_ takes its path from dir_, and window_ shows a
    // form owned by app_. Destruction runs backwards, so the window goes before its forms and the
    // folder is removed last.
    QTemporaryDir dir_;
    QtPlatform platform_;
    std::unique_ptr<ConfiguratorApp> app_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(TableWindowsGuiTest, TheRelayWindowOffersOnlyItsListsAndFollowsTheModel) {
    EXPECT_FALSE(child<QAction>("MMRelaySettings")->text().isEmpty());
    trigger("MMRelaySettings");
    auto* window = child<QDialog>("TRelaySettingsForm");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* grid = window->findChild<QTableWidget*>(QStringLiteral("RelaySettingsGrid"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 8);
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), QStringLiteral("Назанчение"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("#1"));
    EXPECT_EQ(grid->item(7, 2)->text(), QStringLiteral("Не используется."));
    EXPECT_EQ(grid->item(7, 3)->text(), QStringLiteral("Лог 1"));
    EXPECT_FALSE(grid->item(0, 1)->flags().testFlag(Qt::ItemIsEditable));

    grid->setCurrentCell(4, 2);
    // An item view asks its delegate for an editor only when editing starts, so the combo box can
    // be looked up only after this call.
    grid->editItem(grid->item(4, 2));
    auto* editor = grid->findChild<QComboBox*>(QStringLiteral("RelaySettingsGridEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->count(), 29);
    EXPECT_FALSE(editor->isEditable()) << "list entries only";
    editor->setCurrentIndex(13);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    Q_EMIT editor->activated(13);
    QApplication::processEvents();
    // The form's table takes column first, then row, and its headings are row 0: grid row 4,
    // column 2 is text(2, 5). The "#1" column is an ordinary column of this grid, so the column
    // number does not shift.
    EXPECT_EQ(app_->RelaySettingsForm->RelaySettingsGrid().text(2, 5),
              "Канал 5 \"Авар. максимум\"");
    EXPECT_EQ(app_->RelaySettingsForm->EncodeRelaySettings()[4], 0x95);

    // The choice is not in the unit yet: "Закрыть" asks first.
    answerNextBox(QMessageBox::Yes);
    window->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    EXPECT_FALSE(window->isVisible());
    // Yes gives the choice up, so the cell is empty again. The closed window keeps its grid, which
    // is why it can still be read.
    EXPECT_TRUE(grid->item(4, 2)->text().isEmpty());
}

TEST_F(TableWindowsGuiTest, TheCalibrationTableWindowIsWholeThoughItsMenuItemIsHidden) {
    EXPECT_FALSE(child<QAction>("MMTarTab")->isVisible());
    // A hidden action can still be triggered from code, and this is the test's way into the
    // window.
    trigger("MMTarTab");
    auto* window = child<QDialog>("TTarTabForm");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("TarTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 352);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Объем, x10л"));
    EXPECT_EQ(table->verticalHeaderItem(351)->text(), QStringLiteral("352"));
    EXPECT_EQ(table->item(351, 0)->text(), QStringLiteral("3400"));
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("VolMore65535"))->isChecked());
    EXPECT_FALSE(window->findChild<QProgressBar*>(QStringLiteral("TarTabProgress"))->isVisible());

    table->item(1, 1)->setText(QStringLiteral("77"));
    // Here the row numbers sit in the vertical header, which the form counts as column 0, so both
    // indices shift by one: item(1, 1) is text(2, 2).
    EXPECT_EQ(app_->TarTabForm->TarTable.text(2, 2), "77");
    window->findChild<QCheckBox*>(QStringLiteral("VolMore65535"))->click();
    EXPECT_FALSE(app_->TarTabForm->VolMore65535);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Объем, л"));

    auto* channel = window->findChild<QComboBox*>(QStringLiteral("cbTarTabChannelSelector"));
    ASSERT_EQ(channel->count(), 8);
    // The edits are not in the unit: turning to another channel asks first.
    QString asked;
    answerNextBox(QMessageBox::Yes, &asked);
    // The form's handler is called directly, not through the combo box, so the index check below
    // proves that the box follows the form. Index 4 is channel 5.
    app_->TarTabForm->cbTarTabChannelSelectorChange(4);
    EXPECT_EQ(asked, QStringLiteral("Изменения не записаны в КРТ. Перейти к другому каналу?"));
    EXPECT_EQ(channel->currentIndex(), 4);
    // This cell held the typed 77; 5 shows that the other channel's table replaced the edit.
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("5")) << "channel 5 from the file";
}

TEST_F(TableWindowsGuiTest, TheChannelConstantsTabsHoldTheTwoTables) {
    trigger("MMConstSens");
    auto* tabs = child<QTabWidget>("PageControl");
    ASSERT_NE(tabs, nullptr);
    auto* extended = tabs->widget(2)->findChild<QTableWidget*>(QStringLiteral("ExtendedTarTable"));
    ASSERT_NE(extended, nullptr);
    ASSERT_EQ(extended->rowCount(), 352);
    EXPECT_EQ(extended->horizontalHeaderItem(0)->text(), QStringLiteral("Влажность, %"));
    // The separator is taken from the main form, not fixed, so the expected texts match whichever
    // one is in use: "100.00" or "100,00".
    const std::string point(1, app_->MainForm->decimalSeparator());
    EXPECT_EQ(extended->item(100, 1)->text(), QString::fromStdString("100" + point + "00"));
    for (const char* name : {"btnWriteExtendedTarTableToBO", "btnReadExtendedTarTableFromBO",
                             "btnCheckSignaturesExtebdedTarTable"}) {
        EXPECT_NE(tabs->widget(2)->findChild<QPushButton*>(QString::fromUtf8(name)), nullptr)
            << name;
    }

    QWidget* errorsTab = tabs->widget(1);
    auto* errors = errorsTab->findChild<QTableWidget*>(QStringLiteral("tblInstrumentalError"));
    auto* rows = errorsTab->findChild<QSpinBox*>(QStringLiteral("IstrumentalErrorTableRowCount"));
    ASSERT_NE(errors, nullptr);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(errors->rowCount(), 1) << "the default table";
    EXPECT_EQ(errors->horizontalHeaderItem(0)->text(), QStringLiteral("Температура, град. С"));
    rows->setValue(3);
    // The spin box signals its change at once, so the grid and the form's table have both grown
    // from one row to three by now.
    EXPECT_EQ(errors->rowCount(), 3);
    EXPECT_EQ(app_->SensorConstForm->instrumentalErrors().rowCount(), 3);
    errors->item(2, 0)->setText(QStringLiteral("-20"));
    EXPECT_EQ(app_->SensorConstForm->instrumentalErrors().tblInstrumentalError.text(1, 3), "-20");
    errors->item(2, 0)->setText(QStringLiteral("-20,5"));
    // The refused text is replaced by the last accepted one. The message box does not block
    // setText, so it is still open here and has to be closed by the test.
    EXPECT_EQ(errors->item(2, 0)->text(), QStringLiteral("-20")) << "refused where typed";
    QMessageBox* refusal = platform_.prompts().openBox();
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->windowTitle(), QStringLiteral("ТЛ7Р::Ошибка"));
    refusal->button(QMessageBox::Ok)->click();
    // deleteLater takes effect only from an event loop, and none runs here, so pending deletions
    // are carried out by hand before the next edit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    errors->item(2, 1)->setText(QStringLiteral("12,34"));
    // The comma typed is stored as the separator in use, so "12,34" becomes "12.34" where that is
    // a point.
    EXPECT_EQ(app_->SensorConstForm->instrumentalErrors().tblInstrumentalError.text(2, 3),
              "12" + point + "34");
    // A row dragged to the top: the model moves it and the numbers stay in order.
    errors->verticalHeader()->moveSection(2, 0);
    EXPECT_EQ(errors->item(0, 0)->text(), QStringLiteral("-20"));
    EXPECT_EQ(errors->verticalHeaderItem(0)->text(), QStringLiteral("1"));
    // The header's own order is back to normal: the contents moved between rows, and view row and
    // table row still agree. A section left moved would break that match for later edits.
    EXPECT_EQ(errors->verticalHeader()->logicalIndex(0), 0);
}

TEST(QtFileFilter, TheCoresFiltersBecomeQtsOwn) {
    // Each name and its patterns are split at "|", semicolons between patterns become spaces, and
    // pairs are joined with ";;". The space before the bar is not doubled.
    EXPECT_EQ(QtFileFilter("Градуировочная таблица в текстовом формате |*.txt"),
              QStringLiteral("Градуировочная таблица в текстовом формате (*.txt)"));
    EXPECT_EQ(QtFileFilter("Таблицы|*.txt;*.csv|Все файлы|*.*"),
              QStringLiteral("Таблицы (*.txt *.csv);;Все файлы (*.*)"));
    // Text without a bar is already in Qt's form and passes unchanged.
    EXPECT_EQ(QtFileFilter("Текстовые файлы (*.txt)"), QStringLiteral("Текстовые файлы (*.txt)"));
}

// The windows over the fake line, so that a transfer stays running until the unit answers.
class TableTransferGuiTest : public test::SettingsWindowsFixture {
protected:
    TableTransferGuiTest() : SettingsWindowsFixture("tl7r_table_transfer_gui_") {
        writeFile(test::defaultImage());
        window_ = std::make_unique<MainWindow>(*app->MainForm);
        CreateBlockViews(*app, window_.get());
    }
    template <typename T> T* child(QWidget* in, const char* name) const {
        return in->findChild<T*>(QString::fromUtf8(name));
    }

    // Members of the derived fixture are destroyed before those of its base, so the window goes
    // while the app it shows still exists.
    std::unique_ptr<MainWindow> window_;
};

TEST_F(TableTransferGuiTest, CancelIsThereOnlyDuringATransferAndStopsIt) {
    struct Case {
        const char* menuItem;
        const char* window;
        const char* read;
        std::string firstRequest;
    };
    const Case cases[] = {
        {"MMTarTab", "TTarTabForm", "btnReadTarTab", "013C0101"},
        {"MMConstSens", "TSensorConstForm", "btnReadExtendedTarTableFromBO", "013C0B01"},
    };
    // Both windows share one app and one tableTransfer, so the first case must end with its
    // transfer stopped or the second could not be judged.
    for (const Case& c : cases) {
        window_->findChild<QAction*>(QString::fromUtf8(c.menuItem))->trigger();
        auto* dialog = child<QDialog>(window_.get(), c.window);
        ASSERT_NE(dialog, nullptr) << c.window;
        auto* cancel = child<QPushButton>(dialog, "btnCancelTransfer");
        ASSERT_NE(cancel, nullptr) << c.window;
        EXPECT_FALSE(cancel->isEnabled()) << c.window;

        child<QPushButton>(dialog, c.read)->click();
        // sent() hands over what went out since it was last asked, so this also clears the way for
        // the empty check after the cancel.
        EXPECT_EQ(sent(), test::frameWithLrc(c.firstRequest)) << c.window;
        ASSERT_TRUE(app->tableTransfer.running()) << c.window;
        EXPECT_TRUE(cancel->isEnabled()) << c.window;

        cancel->click();
        EXPECT_FALSE(app->tableTransfer.running()) << c.window;
        EXPECT_FALSE(cancel->isEnabled()) << c.window;
        // Moving the fake clock on gives any timer left by the cancelled transfer its chance to
        // fire; a repeat or a timeout message would show up below.
        fake.timers.advance(5000);
        EXPECT_EQ(sent(), "") << c.window << ": nothing more goes out";
        EXPECT_TRUE(texts().empty()) << c.window;
    }
}

} // namespace
} // namespace tl7r::app
