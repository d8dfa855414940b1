/*
 * Takes settings images through the tool's `dump`, `load` and `diff` commands and checks the
 * files, output and exit status they leave. Each test builds an image from the defaults, stores it
 * in a temporary folder and lets the tool turn it into a text document. The tests then edit,
 * reload or compare that document. No unit or port takes part, so the files in the folder are the
 * only state that passes from one run to the next.
 */
#include "core/settings/default_settings_image.h"

#include "cli_run.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace tl7r {
namespace {

// A missing file reads as an empty string, so a comparison with expected contents fails instead of
// throwing.
std::string readAll(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const QString& file, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the tool starts.
    std::ofstream(file.toStdString(), std::ios::binary) << bytes;
}

class ConfigDocumentCli : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    test::CliRun cli(const QStringList& arguments) const {
        // No test creates this settings file, so these commands have to work without saved
        // settings.
        return test::RunCli(path("settings.ini"), arguments);
    }

    QTemporaryDir dir;
};

TEST_F(ConfigDocumentCli, DumpThenLoadWritesTheSameFile) {
    SettingsImage image = DefaultSettingsImage();
    // Scatters values that are not the defaults over the image: byte 97 becomes 97, and byte 291
    // becomes 35, as 291 - 256 = 35. A field that the document dropped would come back different.
    for (std::size_t i = 0; i < image.size(); i += 97) {
        image[i] = static_cast<std::uint8_t>(i);
    }
    const std::string bytes(image.begin(), image.end());
    writeAll(path("unit.BIN"), bytes);

    const auto dumped = cli({"dump", path("unit.BIN"), "-o", path("unit.toml")});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    const auto toStdout = cli({"dump", path("unit.BIN")});
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, readAll(path("unit.toml")));

    const auto loaded = cli({"load", path("unit.toml"), "-o", path("back.BIN")});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_TRUE(readAll(path("back.BIN")) == bytes);
}

TEST_F(ConfigDocumentCli, BadDocumentWritesNothing) {
    const SettingsImage image = DefaultSettingsImage();
    writeAll(path("unit.BIN"), std::string(image.begin(), image.end()));
    ASSERT_EQ(cli({"dump", path("unit.BIN"), "-o", path("unit.toml")}).status, 0);
    std::string document = readAll(path("unit.toml"));
    const auto at = document.find("\nkd = ");
    ASSERT_NE(at, std::string::npos);
    // `at` is the newline before the key, so the text to replace starts at at + 1. With `at` 10
    // and the next newline at 17, the length is 17 - 10 - 1 = 6, just "kd = 5".
    document.replace(at + 1, document.find('\n', at + 1) - at - 1, "kd = 66");
    writeAll(path("bad.toml"), document);
    const std::string kept = "the previous file";
    writeAll(path("out.BIN"), kept);

    const auto run = cli({"load", path("bad.toml"), "-o", path("out.BIN")});
    EXPECT_EQ(run.status, 5);
    const auto line = std::to_string(
        1 + std::count(document.begin(), document.begin() + static_cast<long>(at) + 1, '\n'));
    EXPECT_NE(run.err.find(path("bad.toml").toStdString() + ":" + line + ": kd in [sensor.1]: "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readAll(path("out.BIN")), kept);

    // Unlike `dump`, `load` does not fall back to stdout; without -o it is a wrong call.
    EXPECT_EQ(cli({"load", path("bad.toml")}).status, 1);
    EXPECT_EQ(cli({"dump", path("missing.BIN")}).status, 5);
}

TEST_F(ConfigDocumentCli, DiffPrintsTheFieldsThatDifferAndExitsByThem) {
    SettingsImage image = DefaultSettingsImage();
    writeAll(path("a.BIN"), std::string(image.begin(), image.end()));
    ASSERT_EQ(cli({"dump", path("a.BIN"), "-o", path("a.toml")}).status, 0);
    std::string document = readAll(path("a.toml"));
    const auto at = document.find("\ncalendar = ");
    ASSERT_NE(at, std::string::npos);
    const auto end = document.find('\n', at + 1);
    const bool calendar = document.substr(at, end - at).ends_with("true");
    document.replace(at + 1, end - at - 1, calendar ? "calendar = false" : "calendar = true");
    writeAll(path("b.toml"), document);

    const auto equal = cli({"diff", path("a.BIN"), path("a.toml")});
    EXPECT_EQ(equal.status, 0) << equal.err;
    EXPECT_EQ(equal.out, "");

    const auto differ = cli({"diff", path("a.BIN"), path("b.toml")});
    EXPECT_EQ(differ.status, 4) << differ.err;
    // Compares the whole output, so a second reported field would fail the test too.
    EXPECT_EQ(differ.out, std::string("Общие настройки / Использовать встроенный календарь: ") +
                              (calendar ? "да → нет" : "нет → да") + "\n");

    writeAll(path("bad.toml"), "[common]\nactive_mode = 3\n");
    EXPECT_EQ(cli({"diff", path("a.BIN"), path("bad.toml")}).status, 5);
    EXPECT_EQ(cli({"diff", path("a.BIN"), path("missing.BIN")}).status, 5);
    EXPECT_EQ(cli({"diff", path("a.BIN")}).status, 1);
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
