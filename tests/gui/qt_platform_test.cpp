/*
 * Runs the Qt implementations of the platform interfaces against the real toolkit and operating
 * system: fonts, message boxes, file dialogs, an ini file, the clock, timers and serial ports.
 * File dialogs block their caller, so those tests start a timer first and let it operate the
 * dialog from inside the blocking call. The serial tests put a pseudo-terminal at the far end of
 * the port and a recording listener at the near end, then poll with waitFor until bytes or a fault
 * come through. Tests that alter process-wide state, such as the application font or the TZ
 * variable, put it back before they end.
 */
#include "app/platform/qt_clock.h"
#include "app/platform/qt_file_dialogs.h"
#include "app/platform/qt_port_enumerator.h"
#include "app/platform/qt_prompts.h"
#include "app/platform/qt_serial_port.h"
#include "app/platform/qt_settings_store.h"
#include "app/platform/qt_text_measurer.h"
#include "app/platform/qt_timer_factory.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace tl7r::app {
namespace {

// The widths are kept per font: a text measured at one size, in italics or bold, and again at
// another must give each font's own width, also once more texts came than are kept.
TEST(QtTextMeasurerTest, KeptWidthsAreEachFontsOwn) {
    QtTextMeasurer measurer;
    // Builds its metrics anew on every call, so the expected width can never come from a width
    // kept earlier.
    const auto fresh = [](const std::string& text, const FontSpec& font) {
        return QFontMetrics(qtFont(font)).horizontalAdvance(QString::fromStdString(text));
    };
    const std::vector<FontSpec> fonts{
        {"Tahoma", 15}, {"Tahoma", 9}, {"Tahoma", 9, true}, {"Tahoma", 9, false, true}};
    // Shows that the two sizes really differ in width here; if they did not, a measurer that mixed
    // up the fonts would pass the checks below.
    EXPECT_NE(fresh("Плотность, кг/м3", fonts[0]), fresh("Плотность, кг/м3", fonts[1]));
    // The second round repeats the same lookups after 5000 other texts were measured in the 9
    // point font, so a width that was dropped or overwritten in between would show as a mismatch.
    for (int round = 0; round < 2; ++round) {
        for (const FontSpec& font : fonts) {
            for (const std::string text : {"Плотность, кг/м3", "Канал 1", "-", ""}) {
                EXPECT_EQ(measurer.textWidth(text, font), fresh(text, font))
                    << text << " at " << font.pointSize;
            }
        }
        for (int i = 0; i < 5000; ++i) {
            measurer.textWidth(std::to_string(i), fonts[1]);
        }
    }
    // A font without family or size takes the desktop's: a new desktop font is measured anew.
    const FontSpec desktop{"", 0};
    const QFont before = QApplication::font();
    const std::string text = "Плотность, кг/м3";
    EXPECT_EQ(measurer.textWidth(text, desktop), fresh(text, desktop));
    QFont larger = before;
    larger.setPointSize(before.pointSize() + 6);
    QApplication::setFont(larger);
    EXPECT_EQ(measurer.textWidth(text, desktop), fresh(text, desktop));
    // The new desktop font must change the width, or the check just above would also pass with the
    // width kept for the old font.
    EXPECT_NE(fresh(text, desktop),
              QFontMetrics(before).horizontalAdvance(QString::fromStdString(text)));
    // The application font is shared by the whole process, so later tests would inherit the larger
    // one. The checks above are all EXPECT, which do not leave the function, so this line is
    // reached even when one of them fails.
    QApplication::setFont(before);
}

// The boxes that react to the unit must not hold up the caller, or the line would stop
// while one is open; they come one after another, in the order asked.
TEST(QtPromptsTest, BoxesThatDoNotWaitAreShownInTurnAndAnswerLater) {
    QtPrompts prompts;
    prompts.inform("ТЛ7Р", "first", PromptIcon::Information);
    // Starts without a value, which keeps "not answered yet" apart from "answered no".
    std::optional<bool> answer;
    prompts.ask("ТЛ7Р", "second?", PromptIcon::Information, [&](bool yes) { answer = yes; });
    QMessageBox* first = prompts.openBox();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("first"));
    EXPECT_TRUE(first->isVisible());
    first->button(QMessageBox::Ok)->click();

    // No event loop runs between the click and this call, so closing the first box must itself
    // bring up the next one in the queue.
    QMessageBox* second = prompts.openBox();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("second?"));
    EXPECT_FALSE(answer.has_value());
    second->button(QMessageBox::Yes)->click();
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_EQ(prompts.openBox(), nullptr);
}

// What cannot be taken back is not done by a hasty Enter.
TEST(QtPromptsTest, AQuestionBeforeWhatCannotBeUndoneDefaultsToNo) {
    QtPrompts prompts;
    std::optional<bool> answer;
    prompts.askDefaultNo("ТЛ7Р", "stop?", PromptIcon::Warning, [&](bool yes) { answer = yes; });
    QMessageBox* box = prompts.openBox();
    ASSERT_NE(box, nullptr);
    // Enter presses the default button and Escape the escape button, so both keys must lead to No.
    // The cast only brings the two pointers to the same type.
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
    EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::No));
    box->defaultButton()->click();
    EXPECT_EQ(answer, std::optional<bool>(false));
}

// The files used lately stand in a row of the dialog, most recent first; choosing one takes
// the dialog to it, and the dialog's own button answers with it.
TEST(QtFileDialogsTest, OffersTheRecentFilesAndAnswersWithTheOneChosen) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("one")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("two")));
    const QString first = dir.filePath(QStringLiteral("one/KRT1_SETTINGS.BIN"));
    const QString second = dir.filePath(QStringLiteral("two/other.BIN"));
    for (const QString& path : {first, second}) {
        // Opening for writing creates the file, and the QFile closes it at the end of each pass.
        // The files have to exist for the comparison of canonical paths at the end.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FileDialogRequest request;
    request.title = "Сравнить с файлом";
    request.filter = "Файлы настроек|*.BIN;*.bin|Все файлы|*";
    request.initialFolder = dir.path().toStdString();
    request.recentFiles = {second.toStdString(), first.toStdString()};

    QStringList offered;
    QString title;
    // chooseFileToOpen returns only once the dialog is closed, so the timer is started before the
    // call and its ticks are delivered while the dialog is open.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // A tick that comes before the dialog is up does nothing; the next one tries again 5 ms
        // later.
        if (dialog == nullptr) {
            return;
        }
        // Stopped before the dialog is touched, so that no later tick can operate it a second
        // time.
        chooser.stop();
        title = dialog->windowTitle();
        auto* recent = dialog->findChild<QComboBox*>(QStringLiteral("cbRecentFiles"));
        if (recent == nullptr) {
            // Leaving the dialog open would block the test for good. Rejecting it lets the call
            // return, and the checks after it then report the failure.
            dialog->reject();
            return;
        }
        // The files begin at entry 1: with the request above, entry 1 is the file in "two" and
        // entry 2 the one in "one". Entry 2 is chosen below, so an answer that merely took the
        // most recent file would be caught.
        for (int i = 1; i < recent->count(); ++i) {
            offered << recent->itemData(i).toString();
        }
        recent->setCurrentIndex(2);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is raised by hand.
        Q_EMIT recent->activated(2);
        static_cast<QDialog*>(dialog)->accept(); // the button's slot, public on QDialog
    });
    chooser.start(5);
    const std::optional<std::string> answer = QtFileDialogs().chooseFileToOpen(request);
    EXPECT_EQ(title, QStringLiteral("Сравнить с файлом"));
    EXPECT_EQ(offered, (QStringList{second, first}));
    ASSERT_TRUE(answer.has_value());
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // symbolic link. For a file that does not exist the canonical path would be empty.
    EXPECT_EQ(QFileInfo(QString::fromStdString(*answer)).canonicalFilePath(),
              QFileInfo(first).canonicalFilePath());
}

// A name typed without an extension is saved under the first filter's, whether the dialog
// offers recent files or not; one whose filter names no single extension is taken as typed.
TEST(QtFileDialogsTest, ANameTypedWithoutItsExtensionGetsTheFiltersOne) {
    QTemporaryDir dir;
    struct Case {
        std::string filter;
        bool recent;
        QString saved;
    };
    // The first pattern of the first filter decides: "*.BIN;*.bin" turns "copy" into "copy.BIN",
    // with the case kept as written, while "*.*" names no extension and leaves "copy". The third
    // case has the filter in Qt's own notation, with the pattern in brackets.
    const Case cases[] = {
        {"Файлы настроек|*.BIN;*.bin|Все файлы|*", false, QStringLiteral("copy.BIN")},
        {"Файлы настроек|*.BIN;*.bin|Все файлы|*", true, QStringLiteral("copy.BIN")},
        {"Файлы CSV (*.csv)", false, QStringLiteral("copy.csv")},
        {"Все файлы|*.*", false, QStringLiteral("copy")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter + (c.recent ? ", recent files" : ""));
        FileDialogRequest request;
        request.title = "Сохранить настройки как";
        request.filter = c.filter;
        request.initialFolder = dir.path().toStdString();
        if (c.recent) {
            request.recentFiles = {dir.filePath(QStringLiteral("old.BIN")).toStdString()};
        }
        // Made anew for each case, since it is stopped once it has found that case's dialog.
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            typist.stop();
            dialog->selectFile(QStringLiteral("copy"));
            // accept is protected in QFileDialog but public in QDialog. As it is virtual, the call
            // through the base still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
        typist.start(5);
        const std::optional<std::string> answer = QtFileDialogs().chooseFileToSave(request);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(QFileInfo(QString::fromStdString(*answer)).fileName(), c.saved);
    }
}

TEST(QtSettingsStoreTest, KeepsNamesAsWrittenAndValuesInGeneral) {
    QTemporaryDir dir;
    // The folder "settings" does not exist yet, so the first setValue has to create it.
    const QString file = dir.filePath(QStringLiteral("settings/ConfigTL7R_VL.ini"));
    // The last value holds Cyrillic letters, a space and a comma, which an ini file may have to
    // quote or escape; it must come back unchanged.
    const std::pair<std::string, std::string> values[] = {
        {"CurrCOMM", "/dev/ttyUSB0"},
        {"AdrBO", "17"},
        {"DataPath", "/home/оператор/Данные, архив"},
    };
    {
        // This store is destroyed before the file is opened again, so nothing below is answered by
        // the object that did the writing.
        QtSettingsStore store(file);
        for (const auto& [name, text] : values) {
            ASSERT_TRUE(store.setValue(name, text)) << name;
        }
    }
    const QtSettingsStore reopened(file);
    auto names = reopened.names();
    // The order of the names is not part of what is checked, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AdrBO", "CurrCOMM", "DataPath"}));
    for (const auto& [name, text] : values) {
        EXPECT_EQ(reopened.value(name), text) << name;
    }
    // Names are matched with their case: "CurrCOMM" was stored, yet "currcomm" finds nothing, just
    // like a name that was never written.
    EXPECT_EQ(reopened.value("currcomm"), std::nullopt);
    EXPECT_EQ(reopened.value("BaudRate"), std::nullopt);

    // Reads the raw text, which pins the layout of the file itself: the keys stand under
    // [General], and a plain value is written without quotes.
    QFile ini(file);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString content = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(content.startsWith(QStringLiteral("[General]"))) << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("\nAdrBO=17\n"))) << content.toStdString();
}

TEST(QtSettingsStoreTest, RefusesAValueItCannotStore) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Even root cannot make a folder where a file is.
    QtSettingsStore store(dir.filePath(QStringLiteral("not-a-folder/ConfigTL7R_VL.ini")));
    // The constructor gives no sign of trouble; a path that cannot be written shows only in the
    // result of setValue.
    EXPECT_FALSE(store.setValue("AdrBO", "1"));
}

// The clock keeps the zone's offset for a minute: its local time must still be the one the
// system tells, in a zone east or west of UTC and off the whole hour.
TEST(QtClockTest, TellsTheLocalTimeOfTheMachinesZone) {
    const QByteArray zoneBefore = qgetenv("TZ");
    // POSIX zone strings count the offset westwards: "IST-5:30" is five and a half hours ahead of
    // UTC, "NST3:30" three and a half behind.
    for (const char* zone : {"UTC0", "IST-5:30", "NST3:30"}) {
        qputenv("TZ", zone);
        // A new clock for each zone, because one made earlier could still hold the offset of the
        // zone before.
        const QtClock clock;
        const LocalDateTime told = clock.now();
        const QDateTime local(QDate(told.year, told.month, told.day),
                              QTime(told.hour, told.minute, told.second, told.millisecond));
        // Two seconds cover the time between the two readings, whereas an offset taken from
        // another of these zones would be wrong by hours.
        EXPECT_LT(std::abs(local.msecsTo(QDateTime::currentDateTime())), 2000) << zone;
    }
    // qgetenv gives an empty array for a variable that is not set, so that case is restored by
    // removing TZ rather than by setting it.
    if (zoneBefore.isEmpty()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", zoneBefore);
    }
}

TEST(QtTimerTest, ZeroIntervalFiresFromTheEventLoop) {
    QtTimerFactory factory;
    auto timer = factory.createTimer();
    bool fired = false;
    timer->setInterval(0);
    timer->setHandler([&] { fired = true; });
    timer->start();
    // start must not call the handler itself, even at interval 0: the code after start runs first,
    // and the handler waits for the event loop.
    EXPECT_FALSE(fired);
    EXPECT_TRUE(waitFor([&] { return fired; }));
}

struct RecordingListener : SerialPortListener {
    // Counts notifications, not bytes; one notification may stand for several bytes.
    void onBytesAvailable() override { ++available; }
    void onPortFault(const std::string& reason) override { faults.push_back(reason); }
    int available = 0;
    std::vector<std::string> faults;
};

// The far end of a pseudo-terminal stands in for the unit.
class PseudoTerminal {
public:
    // O_NONBLOCK lets received() return at once when nothing has come, which polling needs;
    // O_NOCTTY keeps the terminal from becoming the process's controlling one. The slave can be
    // opened only after grantpt and unlockpt. If any step fails, slavePath_ stays empty, and the
    // tests assert on that before using it.
    PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        char name[128] = {};
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
            ptsname_r(master_, name, sizeof name) == 0) {
            slavePath_ = name;
        }
    }
    ~PseudoTerminal() { closeMaster(); }
    // The object owns the descriptor, and a copy would close it a second time.
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    bool send(const std::string& bytes) {
        // A write that took only part of the bytes counts as failed.
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    std::string received() {
        char buffer[256];
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        // No data yet, an error and end of file all give an empty string, so a caller can append
        // the result on every poll.
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
    }
    void closeMaster() {
        if (master_ >= 0) {
            ::close(master_);
            // Marks the descriptor as gone, so the destructor does not close it again after a test
            // has closed it to play the vanished device.
            master_ = -1;
        }
    }

private:
    int master_;
    std::string slavePath_;
};

// Takes at most 64 bytes a call and may return fewer than were sent; callers gather the pieces.
std::string readAll(SerialPort& port) {
    std::uint8_t buffer[64];
    const std::size_t count = port.read(buffer, sizeof buffer);
    return std::string(reinterpret_cast<const char*>(buffer), count);
}

TEST(QtSerialPortTest, MissingDeviceDoesNotOpenAndSaysItIsMissing) {
    QtSerialPort port;
    RecordingListener listener;
    port.setListener(&listener);
    for (const char* name : {"ttyTL7RNoSuchDevice", "/dev/ttyTL7RNoSuchDevice"}) {
        const PortOpenResult opened = port.open(name, 19200);
        EXPECT_EQ(opened.failure, PortOpenFailure::NotFound) << name << ": " << opened.reason;
    }
    EXPECT_FALSE(port.isOpen());
    // A fault could also be delivered through the event loop, so it gets a turn before the check
    // that a failed open is told by its result alone.
    QCoreApplication::processEvents();
    EXPECT_TRUE(listener.faults.empty());
}

TEST(QtSerialPortTest, APortAnotherHolderHasOpenIsBusy) {
    PseudoTerminal unit;
    ASSERT_FALSE(unit.slavePath().empty());
    // Stays open until the end of the test, so the device is still held while the second port
    // tries it.
    QtSerialPort holder;
    ASSERT_TRUE(holder.open(unit.slavePath(), 19200));
    QtSerialPort second;
    const PortOpenResult opened = second.open(unit.slavePath(), 19200);
    EXPECT_EQ(opened.failure, PortOpenFailure::Busy) << opened.reason;
}

TEST(QtSerialPortTest, CarriesBytesBothWaysAndReportsAVanishedDeviceOnce) {
    PseudoTerminal unit;
    ASSERT_FALSE(unit.slavePath().empty());
    QtSerialPort port;
    RecordingListener listener;
    port.setListener(&listener);
    ASSERT_TRUE(port.open(unit.slavePath(), 19200));

    ASSERT_TRUE(unit.send(":0132\r\n"));
    std::string arrived;
    // The bytes may arrive in pieces, so each poll appends what is there. The comparison is for
    // equality, so a stray or doubled byte makes the wait fail.
    EXPECT_TRUE(waitFor([&] {
        arrived += readAll(port);
        return arrived == ":0132\r\n";
    })) << arrived;
    // How many notifications come depends on how the bytes were split, so only their presence is
    // checked.
    EXPECT_GT(listener.available, 0);

    const std::string request = ":0150AF\r\n";
    ASSERT_TRUE(port.write(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
    std::string sent;
    EXPECT_TRUE(waitFor([&] {
        sent += unit.received();
        return sent == request;
    })) << sent;

    unit.closeMaster();
    ASSERT_TRUE(waitFor([&] { return !listener.faults.empty(); }));
    EXPECT_FALSE(port.isOpen());
    // Whatever the dead device still has queued must not be reported again.
    for (int pass = 0; pass < 20; ++pass) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(listener.faults.size(), 1U);
    // A pseudo-terminal whose far end closed fails its reads and loses its node, as a pulled
    // adapter does: told as the device gone, not as the read error or a stale errno.
    EXPECT_EQ(listener.faults.front(), "устройство отключено");
}

#ifdef Q_OS_LINUX
TEST(QtPortEnumeratorTest, APortIsGivenTheStableNameThatLeadsToIt) {
    // This first run serves as the baseline: the second, with a folder of links, must report as
    // many ports with the same one in front.
    const std::vector<PortDescription> plain = QtPortEnumerator(QString()).availablePorts();
    if (plain.empty()) {
        GTEST_SKIP() << "this machine reports no serial port";
    }
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    const QString linkPath = byId.filePath(QStringLiteral("usb-FTDI_FT232R_A50285BI-if00-port0"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(plain.front().name), linkPath));
    // A link that leads nowhere must neither add a port nor disturb the others.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/no-such-device"), byId.filePath("dangling")));

    const auto ports = QtPortEnumerator(byId.path()).availablePorts();
    ASSERT_EQ(ports.size(), plain.size());
    EXPECT_EQ(ports.front().name, plain.front().name);
    EXPECT_EQ(ports.front().stableName, linkPath.toStdString());
    // Only the first port has a link in the folder, so the others must have no stable name.
    for (std::size_t i = 1; i < ports.size(); ++i) {
        EXPECT_EQ(ports[i].stableName, "") << ports[i].name;
    }
}
#endif

} // namespace
} // namespace tl7r::app
