#include "app/platform/qt_platform.h"
#include "app/views/form_shell_dialog.h"
#include "app/views/main_window.h"
#include "app/views/shell_dialogs.h"
#include "core/foundation/app_settings.h"
#include "core/shell/configurator_app.h"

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

#include <QImage>
#include <gtest/gtest.h>

#include <memory>

namespace tl7r::app {
namespace {

// The real Qt adapters over a settings file of its own; the port is never opened.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : platform_(dir_.filePath(QStringLiteral("ConfigTL7R_VL.ini"))) {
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

    QTemporaryDir dir_;
    QtPlatform platform_;
    std::unique_ptr<ConfiguratorApp> app_;
    std::unique_ptr<MainWindow> window_;
};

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
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].second);
        EXPECT_EQ(shown[i]->title().remove(QLatin1Char('&')), expected[i].first);
        EXPECT_EQ(layoutOf(*shown[i]), expected[i].second);
        for (const QAction* shownItem : shown[i]->actions()) {
            if (shownItem->isSeparator()) {
                continue;
            }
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
        QString taken;
        for (const QAction* item : menu->actions()) {
            const qsizetype at = item->text().indexOf(QLatin1Char('&'));
            if (item->isSeparator() || at < 0) {
                continue;
            }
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
        EXPECT_EQ(shown->isVisible(), expected.visible);
        EXPECT_EQ(shown->isChecked(), expected.checked);
    }
}

TEST_F(MainWindowTest, MenuClicksGoThroughTheModelAndModelChangesShow) {
    action("MMAutoDefineAdrBO")->trigger();
    EXPECT_FALSE(form().menu().item("MMAutoDefineAdrBO").checked);
    EXPECT_FALSE(action("MMAutoDefineAdrBO")->isChecked());
    action("MMAutoDefineAdrBO")->trigger();
    EXPECT_TRUE(action("MMAutoDefineAdrBO")->isChecked());

    // An item without an action keeps its mark, whatever Qt did on the click.
    action("MMShortTableVisible")->trigger();
    EXPECT_TRUE(action("MMShortTableVisible")->isChecked());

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
    for (std::size_t index = 0; index < kStatusPanelCount; ++index) {
        const auto* panel =
            child<QLabel>(QStringLiteral("StatusPanel%1").arg(index).toUtf8().constData());
        EXPECT_EQ(panel->minimumWidth(), form().statusBar().panel(index).width)
            << "panel " << index;
    }

    form().statusBar().setText(panel::kPortName, "/dev/ttyUSB0");
    EXPECT_EQ(panelText(panel::kPortName), QStringLiteral("/dev/ttyUSB0"));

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

TEST_F(MainWindowTest, LightsShowTheirBarsPosition) {
    LineLights& lights = form().lights();
    for (IndicatorBar* light : {&lights.RXBar, &lights.TXBar, &lights.CRCFailedInicator}) {
        SCOPED_TRACE(light->name());
        const auto* bar = child<QProgressBar>(light->name().c_str());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->value(), IndicatorBar::kDark);
        light->setPosition(IndicatorBar::kLit);
        EXPECT_EQ(bar->value(), IndicatorBar::kLit);
        EXPECT_EQ(bar->maximum(), IndicatorBar::kLit);
        light->setPosition(IndicatorBar::kDark);
        EXPECT_EQ(bar->value(), IndicatorBar::kDark);
    }
    EXPECT_EQ(child<QProgressBar>("RXBar")->palette().color(QPalette::Highlight),
              QColor(Qt::green));
}

TEST_F(MainWindowTest, WindowCarriesCaptionPagesAndChannelSwitch) {
    EXPECT_EQ(window_->windowTitle(),
              QStringLiteral("Настройка и отладка системы ТЛ-7Р::Влагомер"));
    EXPECT_EQ(window_->minimumSize(), QSize(800, 600));
    EXPECT_EQ(window_->size(), QSize(858, 600));

    const auto* pages = child<QTabWidget>("PageControl1");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("По системе"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("По каналу"));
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
    form().RestoreTimerTimer();
    EXPECT_TRUE(window_->windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(MainWindowTest, ShellDialogFollowsItsModelAndReportsClosing) {
    FormModel& model = *app_->COMMPortForm;
    FormShellDialog dialog(model, window_.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Терминал"));
    EXPECT_FALSE(dialog.isVisible());

    model.Show();
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
    EXPECT_FALSE(model.visible());

    model.Show();
    model.Hide();
    EXPECT_FALSE(dialog.isVisible());
}

void pressKey(QWidget* target, int key, const QString& typed = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
    QApplication::sendEvent(target, &release);
}

void type(QWidget* target, const QString& typed) {
    for (const QChar c : typed) {
        pressKey(target, c.toUpper().unicode(), QString(c));
    }
}

// The dialogs that ask for one value: shown again they take the keys in their first field,
// Esc does what their cancel does, Enter presses their answer.
TEST_F(MainWindowTest, AddressAndPortDialogsTakeKeysEnterAndEsc) {
    new PortDialog(*app_->COMMPortForm, window_.get());
    new AddressDialog(*app_->SetAdrBOForm, form().statusBar(), window_.get());
    new ChangeAddressDialog(*app_->ChangeAdrBOForm, window_.get());
    // What the answers refuse is said in a box; it is closed as it comes.
    QTimer closer;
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
        QObject::connect(answer, &QPushButton::clicked, dialog, [&answered] { ++answered; });
        QObject::connect(cancel, &QPushButton::clicked, dialog, [&cancelled] { ++cancelled; });
        EXPECT_TRUE(answer->isDefault());

        for (int shown = 0; shown < 2; ++shown) {
            action(c.item)->trigger();
            ASSERT_TRUE(dialog->isVisible());
            QWidget* focused = dialog->focusWidget();
            ASSERT_NE(focused, nullptr);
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
        EXPECT_EQ(cancelled, 2);
        dialog->hide();
    }
    EXPECT_EQ(form().unitAddress().text(), "21") << "the address typed after Esc replaced the old";
}

} // namespace
} // namespace tl7r::app
