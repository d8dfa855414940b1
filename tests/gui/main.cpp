#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    // No display on the build machines; set before QApplication reads it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
