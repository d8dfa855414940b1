#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A box nobody answers would hold the whole suite until the build machine's limit: one left
// up this long fails the test that opened it and is closed.
constexpr int kUnansweredSeconds = 20;

void watchForUnansweredBoxes(QTimer& watch) {
    static QPointer<QWidget> seen;
    static int seconds = 0;
    QObject::connect(&watch, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal != seen) {
            seen = modal;
            seconds = 0;
            return;
        }
        if (++seconds < kUnansweredSeconds) {
            return;
        }
        const auto* box = qobject_cast<QMessageBox*>(modal);
        ADD_FAILURE() << "a window waited " << kUnansweredSeconds << " s for an answer: "
                      << (box != nullptr ? box->text() : modal->windowTitle()).toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        seen = nullptr;
        seconds = 0;
    });
    watch.start(1000);
}

} // namespace

int main(int argc, char* argv[]) {
    // No display on the build machines; set before QApplication reads it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QTimer watch;
    watchForUnansweredBoxes(watch);
    return RUN_ALL_TESTS();
}
