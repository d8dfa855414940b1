#include "core/blocks/block_catalogue.h"
#include "core/blocks/config_fields.h"
#include "core/blocks/table_transfer.h"
#include "core/protocol/commands.h"
#include "core/settings/block_kinds.h"
#include "core/settings/crc16.h"
#include "core/settings/image_regions.h"
#include "core/settings/recent_settings_files.h"
#include "core/settings/settings_backup.h"
#include "core/settings/settings_file.h"
#include "core/shell/configurator_app.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tl7r {
namespace {

namespace fs = std::filesystem;
using test::frameWithLrc;

// Only the low eight bits are used, so a 16-bit signature has to be passed as two calls, high byte
// first.
std::string hexByte(std::size_t value) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0x0F], digits[value & 0x0F]};
}

std::string pageHex(const SettingsImage& image, std::size_t page) {
    std::string text;
    for (std::size_t i = 0; i < layout::kPageSize; ++i) {
        text += hexByte(image[page * layout::kPageSize + i]);
    }
    return text;
}

SettingsImage patternImage() {
    SettingsImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Adding the page number keeps pages apart. Since i * 7 alone repeats every 256 bytes,
        // pages 0 and 2 would be equal without it; with it each page starts with a different byte
        // (0x00, 0x81, 0x02 and so on), so a page sent under a wrong number shows up.
        image[i] = static_cast<std::uint8_t>((i * 7 + i / layout::kPageSize) & 0xFF);
    }
    return image;
}

// One byte of channel 3's constants and one of calibration table 5 changed.
constexpr std::size_t kConstantsByte = layout::channelConstantsOffset(2) + 5;
// Table 5 starts at 4 * 1408 = 5632, so this is byte 6332, on page 49 of 128 bytes. The constants
// byte is 11520 + 2 * 128 + 5 = 11781, on page 92. Tests below expect these page numbers, so
// moving either byte means changing them too.
constexpr std::size_t kTableByte = layout::calibrationTableOffset(4) + 700;

SettingsImage changedImage(const SettingsImage& from) {
    SettingsImage image = from;
    // XOR with a nonzero mask changes the byte whatever it held, so there are exactly two
    // differing bytes for any input image.
    image[kConstantsByte] ^= 0x01;
    image[kTableByte] ^= 0x80;
    return image;
}

TEST(ImageRegionsTest, RegionsCoverTheImageOnceAndKeepToPages) {
    std::size_t next = 0;
    for (const ImageRegion& region : ImageRegions()) {
        // Each region must start where the one before it ended, which rules out gaps and overlaps
        // at once; the check after the loop makes the last one end with the image. Region order
        // therefore matters here.
        EXPECT_EQ(region.offset, next) << region.name;
        EXPECT_EQ(region.offset % layout::kPageSize, 0U) << region.name;
        EXPECT_EQ(region.size % layout::kPageSize, 0U) << region.name;
        next = region.offset + region.size;
    }
    EXPECT_EQ(next, layout::kImageSize);
    // Returns an empty name for an offset that no region holds, so a hole fails the comparison
    // below instead of passing unnoticed.
    const auto nameAt = [](std::size_t offset) {
        for (const ImageRegion& region : ImageRegions()) {
            if (offset >= region.offset && offset < region.offset + region.size) {
                return region.name;
            }
        }
        return std::string();
    };
    EXPECT_EQ(nameAt(0), "Градуировочная таблица 1");
    // The offsets probe both sides of a border: 11263 is the last byte of the eight tables (8 *
    // 1408 = 11264), and the next byte already belongs to the relay outputs.
    EXPECT_EQ(nameAt(11263), "Градуировочная таблица 8");
    EXPECT_EQ(nameAt(11264), "Релейные выходы");
    EXPECT_EQ(nameAt(11392), "Общие настройки");
    EXPECT_EQ(nameAt(11520), "Константы канала 1");
    EXPECT_EQ(nameAt(12416), "Константы канала 8");
    EXPECT_EQ(nameAt(12544), "Прочее");
    EXPECT_EQ(nameAt(15872), "Расширенная таблица 1");
    EXPECT_EQ(nameAt(27135), "Расширенная таблица 8");
    EXPECT_EQ(nameAt(27136), "Инструментальные погрешности канала 1");
    EXPECT_EQ(nameAt(28159), "Инструментальные погрешности канала 8");
}

TEST(ImageRegionsTest, DiffNamesEachChangedRegionWithItsBytesAndPages) {
    const SettingsImage file = patternImage();
    EXPECT_TRUE(DiffImages(file, file).empty());

    const std::vector<RegionDifference> found = DiffImages(file, changedImage(file));
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(DifferenceLine(found[0]), "Градуировочная таблица 5: 1 байт");
    EXPECT_EQ(found[0].pages, std::vector<std::size_t>{kTableByte / layout::kPageSize});
    EXPECT_EQ(DifferenceLine(found[1]), "Константы канала 3: 1 байт");
    EXPECT_EQ(found[1].pages, std::vector<std::size_t>{kConstantsByte / layout::kPageSize});
    // The pages come out in image order, table first, although changedImage touches the constants
    // first.
    EXPECT_EQ(PagesOf(found), (std::vector<std::size_t>{49, 92}));

    // Bytes on several pages of one region count once each, and each page once.
    SettingsImage wide = file;
    // Every third byte of 300 gives 100 changed bytes. The table starts at 15872 = 124 * 128, and
    // the last change is 297 bytes further on, so pages 124, 125 and 126 are touched.
    for (std::size_t i = layout::extendedTableOffset(0); i < layout::extendedTableOffset(0) + 300;
         i += 3) {
        wide[i] ^= 0xFF;
    }
    const std::vector<RegionDifference> extended = DiffImages(file, wide);
    ASSERT_EQ(extended.size(), 1U);
    EXPECT_EQ(DifferenceLine(extended[0]), "Расширенная таблица 1: 100 байт");
    EXPECT_EQ(extended[0].pages, (std::vector<std::size_t>{124, 125, 126}));
}

TEST(ImageRegionsTest, ByteCountsReadAsRussianDoes) {
    // The last two digits decide: 11 to 14 take "байт", otherwise a last digit of 2 to 4 takes
    // "байта". So 113 gives "байт" but 123 gives "байта", and 21 reads like 1.
    const std::pair<std::size_t, const char*> cases[] = {
        {1, "1 байт"},     {2, "2 байта"},    {4, "4 байта"},      {5, "5 байт"},
        {11, "11 байт"},   {12, "12 байт"},   {21, "21 байт"},     {22, "22 байта"},
        {111, "111 байт"}, {113, "113 байт"}, {1408, "1408 байт"}, {123, "123 байта"},
    };
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(ByteCountText(count), text) << count;
    }
}

class ImageDiffTest : public ::testing::Test {
protected:
    ImageDiffTest() {
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() /
               ("tl7r_image_diff_" + std::to_string(std::random_device{}()));
        folder = root / "Settings";
        fs::create_directories(folder);
        // The path is stored before the application is built, so that it is already there whenever
        // start-up reads it.
        fake.store.values["SettingsPath"] = folder.string();
        app = std::make_unique<ConfiguratorApp>(fake.platform, StartupEnvironment{root.string()});
        EXPECT_TRUE(app->MainForm->OpenPort("/dev/ttyUSB0", "19200"));
        file = SettingsFileName(folder, 1);
    }
    ~ImageDiffTest() override {
        // The application goes first, while its folder and the fake platform still exist. The
        // error code overload of remove_all reports a failed removal without throwing, which a
        // destructor must not do.
        app.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void receive(const std::string& text) {
        fake.port.feed(text);
        fake.timers.runPending();
    }
    // Answers every page the transfer asks for from image, and returns the pages asked;
    // what else was sent is left in afterPages.
    std::vector<std::size_t> answerPages(const SettingsImage& image, bool reading) {
        std::vector<std::size_t> asked;
        while (true) {
            const std::string written = fake.port.takeWritten();
            if (written.size() < 7 || written.substr(3, 2) != (reading ? "57" : "56")) {
                afterPages = written;
                return asked;
            }
            const auto page =
                static_cast<std::size_t>(std::stoi(written.substr(5, 2), nullptr, 16));
            if (!reading) {
                EXPECT_EQ(written, frameWithLrc("0156" + hexByte(page) + pageHex(image, page)));
            }
            asked.push_back(page);
            receive(reading ? frameWithLrc("0157" + hexByte(page) + pageHex(image, page))
                            : frameWithLrc("0156" + hexByte(page)));
        }
    }
    // Plays a unit holding image: block signatures, block reads, table pages, the whole
    // image's signature and its pages, each counted by command in served; the first request
    // of any other command is left in afterPages.
    void serve(const SettingsImage& image) {
        while (serveOne(image)) {
        }
    }
    bool serveOne(const SettingsImage& image) {
        const std::string written = fake.port.takeWritten();
        if (written.size() < 9) {
            afterPages = written;
            return false;
        }
        const auto command =
            static_cast<std::uint8_t>(std::stoi(written.substr(3, 2), nullptr, 16));
        const std::string data = written.substr(5, written.size() - 5 - 4);
        const auto byteAt = [&data](std::size_t i) {
            return static_cast<std::uint8_t>(std::stoi(data.substr(i * 2, 2), nullptr, 16));
        };
        std::string answer = "01" + hexByte(command);
        if (command == cmd::CMD88) {
            const std::size_t signature = CalcCrc16(image);
            answer += hexByte(signature >> 8) + hexByte(signature & 0xFF);
        } else if (command == cmd::CMD87) {
            answer += data + pageHex(image, byteAt(0));
        } else if (const auto id = blockAsked(command, data.empty() ? -1 : byteAt(0))) {
            const BlockDescriptor& kind = DescriptorOf(id->kind);
            const BlockPlace place = PlaceOf(*id);
            const auto region =
                std::span<const std::uint8_t>(image).subspan(place.offset, place.size);
            if (command == kind.signatureCommand) {
                const std::size_t signature = SignatureOf(*id, region);
                answer += data + hexByte(signature >> 8) + hexByte(signature & 0xFF);
            } else if (kind.paged) {
                answer += data;
                const auto page =
                    region.subspan(static_cast<std::size_t>(byteAt(1) - 1) * table_pages::kPageSize,
                                   table_pages::kPageSize);
                for (const std::uint8_t byte : page) {
                    answer += hexByte(byte);
                }
            } else {
                answer += data;
                for (const std::uint8_t byte : SignedBytes(*id, region)) {
                    answer += hexByte(byte);
                }
            }
        } else {
            afterPages = written;
            return false;
        }
        ++served[command];
        receive(frameWithLrc(answer));
        return true;
    }
    // The signed block a signature or read request of command names.
    static std::optional<BlockId> blockAsked(std::uint8_t command, int number) {
        for (const BlockId id : SignedBlocks()) {
            const BlockDescriptor& kind = DescriptorOf(id.kind);
            const auto line = LineNumberOf(id);
            if ((command == kind.signatureCommand || command == kind.readCommand) &&
                (line ? number == *line : number < 0)) {
                return id;
            }
        }
        return std::nullopt;
    }
    std::size_t servedOf(std::uint8_t command) { return served[command]; }
    // Every block signature asked, whatever command carried it.
    std::size_t signaturesServed() {
        std::set<std::uint8_t> commands;
        for (const BlockDescriptor& kind : kBlockDescriptors) {
            commands.insert(kind.signatureCommand);
        }
        std::size_t count = 0;
        for (const std::uint8_t command : commands) {
            count += served[command];
        }
        return count;
    }
    std::vector<std::uint8_t> fileBytes() const { return fileBytes(file); }
    static std::vector<std::uint8_t> fileBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<std::uint8_t> bytesOf(const SettingsImage& image) {
        return {image.begin(), image.end()};
    }
    std::vector<std::string> texts() const { return fake.prompts.texts(); }
    TImageDiffForm& diffForm() { return *app->imageDiffForm; }
    // The form compares pc's file with unit's image, read from the unit as the menu would.
    void compare(const SettingsImage& pc, const SettingsImage& unit) {
        ASSERT_TRUE(WriteWholeSettingsFile(file, pc).ok());
        diffForm().Find(1);
        answerPages(unit, true);
        ASSERT_TRUE(diffForm().visible());
    }

    // Declared before app, because app is built on fake.platform and members are destroyed in
    // reverse order.
    test::FakePlatform fake;
    fs::path root;
    fs::path folder;
    fs::path file;
    std::unique_ptr<ConfiguratorApp> app;
    std::string afterPages;
    std::map<std::uint8_t, std::size_t> served;
};

// Only the chosen pages travel, rising and each once, and the bar counts them, not 220.
TEST_F(ImageDiffTest, APageWriteSendsExactlyThePagesGiven) {
    const SettingsImage image = patternImage();
    bool done = false;
    TfrmProgressBar& bar = app->MainForm->frmProgressBar();
    // Four page numbers with 3 given twice leave three pages, so the bar runs to 3.
    ASSERT_TRUE(app->MainForm->wholeImageTransfer().WritePages(image, {219, 3, 92, 3},
                                                               [&done] { done = true; }));
    EXPECT_EQ(bar.max(), 3);
    EXPECT_TRUE(bar.countShown());
    std::vector<std::size_t> asked;
    for (const std::size_t expected : std::initializer_list<std::size_t>{3, 92, 219}) {
        const std::string written = fake.port.takeWritten();
        EXPECT_EQ(written, frameWithLrc("0156" + hexByte(expected) + pageHex(image, expected)));
        // Checked before each reply, so done can only come after the last page is acknowledged,
        // not when it is sent.
        EXPECT_FALSE(done);
        receive(frameWithLrc("0156" + hexByte(expected)));
        asked.push_back(expected);
    }
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_TRUE(done);
    EXPECT_FALSE(bar.visible());
    EXPECT_TRUE(texts().empty()) << "the caller tells the outcome";
}

// The engineer's road: the signatures differ, the differences are found without touching the
// file, the constants go to the unit as one page, and the table comes from the unit into
// the file after a backup.
TEST_F(ImageDiffTest, SignatureMismatchLeadsToTheDifferingRegionsAndPutsThemRight) {
    const SettingsImage pc = patternImage();
    const SettingsImage unit = changedImage(pc);
    ASSERT_TRUE(WriteWholeSettingsFile(file, pc).ok());

    // One answer is enough: the first text only states the mismatch, the second asks the question.
    fake.prompts.answers = {true};
    app->MainForm->menu().click("mmSignaturesAllSettings");
    ASSERT_EQ(fake.port.takeWritten(), frameWithLrc("0158"));
    const std::size_t unitSignature = CalcCrc16(unit);
    receive(frameWithLrc("0158" + hexByte(unitSignature >> 8) + hexByte(unitSignature & 0xFF)));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Сигнатура не совпадает",
                                                 "Найти, какие блоки отличаются?"}));

    serve(unit);
    // An empty afterPages means serve stopped because the application had nothing more to ask, not
    // because of a request it could not answer.
    EXPECT_EQ(afterPages, "");
    EXPECT_EQ(signaturesServed(), SignedBlocks().size());
    ASSERT_TRUE(diffForm().visible());
    ASSERT_EQ(diffForm().rows().size(), 2U);
    EXPECT_EQ(diffForm().rows()[0].text, "Градуировочная таблица 5: 1 байт");
    EXPECT_EQ(diffForm().rows()[1].text, "Константы канала 3: 1 байт");
    // Comparing must leave the file as it was, and with no change there is no backup either.
    EXPECT_EQ(fileBytes(), std::vector<std::uint8_t>(pc.begin(), pc.end()));
    EXPECT_TRUE(SettingsBackups(file).empty());

    // The constants into the unit: their one page only.
    diffForm().setChecked(0, false);
    fake.prompts.shown.clear();
    // Two answers, one to confirm the write and one to the offer to check the signature
    // afterwards.
    fake.prompts.answers = {true, true};
    diffForm().btnWriteToUnitClick();
    EXPECT_EQ(answerPages(pc, false), std::vector<std::size_t>{92});
    EXPECT_EQ(texts(),
              (std::vector<std::string>{
                  "Записать в КРТ отмеченные области из файла?\nСтраниц к записи: 1 из 220.",
                  "Отмеченные области записаны в КРТ.", "Проверить сигнатуру всех настроек КРТ?"}));
    EXPECT_EQ(afterPages, frameWithLrc("0158")) << "the signature asked again";
    // The written region now agrees on both sides and leaves the list, so the table is the only
    // row left and still checked.
    ASSERT_EQ(diffForm().rows().size(), 1U);
    EXPECT_EQ(diffForm().rows()[0].text, "Градуировочная таблица 5: 1 байт");

    // The table from the unit into the file, the file kept first.
    fake.prompts.shown.clear();
    // No reply is fed for this step: the bytes come from what was read during the comparison.
    diffForm().btnTakeFromUnitClick();
    SettingsImage expected = pc;
    // Only the table byte is taken over. The constants byte stays as in pc, because that
    // difference was settled by writing it to the unit.
    expected[kTableByte] = unit[kTableByte];
    EXPECT_EQ(fileBytes(), std::vector<std::uint8_t>(expected.begin(), expected.end()));
    ASSERT_EQ(SettingsBackups(file).size(), 1U);
    EXPECT_EQ(texts(), std::vector<std::string>{"Отмеченные области КРТ сохранены в файл.\n" +
                                                file.string()});
    EXPECT_TRUE(diffForm().rows().empty());
}

// The image with one block's fields changed as a document would change them.
SettingsImage edited(SettingsImage image, BlockKind kind, std::size_t channel,
                     const std::function<void(std::vector<config_fields::FieldValue>&)>& edit) {
    const BlockDescriptor& block = DescriptorOf(kind);
    // The span looks into the local copy of the image, so Encode writes straight into what is
    // returned while the caller's image stays unchanged. Channel counts from 0.
    const auto bytes =
        std::span<std::uint8_t>(image).subspan(block.offset + block.size * channel, block.size);
    std::vector<config_fields::FieldValue> fields = config_fields::Decode(kind, bytes);
    edit(fields);
    const auto error = config_fields::Encode(kind, fields, bytes);
    // The message is evaluated only when the expectation fails, so error is not dereferenced when
    // it is empty.
    EXPECT_FALSE(error) << error->key << ": " << error->reason;
    return image;
}

SettingsImage withKd(const SettingsImage& image, const char* kd) {
    // Index 2 is channel 3, the name the expected lines below use.
    return edited(image, BlockKind::Sensor, 2, [kd](auto& fields) {
        for (auto& field : fields) {
            if (field.key == "kd") {
                field.text = kd;
            }
        }
    });
}

// Table 2's volumes from row `from` on, count rows of them.
SettingsImage withVolumes(const SettingsImage& image, std::size_t from, std::size_t count,
                          long long volume) {
    return edited(image, BlockKind::Table, 1, [=](auto& fields) {
        for (auto& field : fields) {
            // Here from counts rows from 1 and the index from 0: from 17 and count 1 touch only
            // index 16, which gets volume + 0. Each further row gets one more. The key test sits
            // in the loop condition, so other fields are passed over. The table must have at least
            // from - 1 + count rows.
            for (std::size_t row = from - 1; field.key == "rows" && row < from - 1 + count; ++row) {
                field.rows[row].second = volume + static_cast<long long>(row + 1 - from);
            }
        }
    });
}

// Under each region what differs in it, the file's value first as it would go to the unit;
// the check boxes still choose whole regions.
TEST_F(ImageDiffTest, EachRegionShowsItsFieldLinesFileFirst) {
    const SettingsImage base = DefaultSettingsImage();
    const SettingsImage pc = withVolumes(withKd(base, "0.818"), 17, 1, 3460);
    const SettingsImage unit = withVolumes(withKd(base, "0.805"), 17, 1, 3450);
    compare(pc, unit);
    ASSERT_EQ(diffForm().rows().size(), 2U);
    // rfind with position 0 tests for a prefix. The byte count after the colon is left open
    // because it depends on how the value is encoded.
    EXPECT_EQ(diffForm().rows()[0].text.rfind("Градуировочная таблица 2: ", 0), 0U);
    EXPECT_EQ(diffForm().fieldLines(0),
              std::vector<std::string>{
                  "Градуировочная таблица 2, строка 17: 160 мм 3460 x10 л → 160 мм 3450 x10 л"});
    EXPECT_EQ(diffForm().rows()[1].text.rfind("Константы канала 3: ", 0), 0U);
    EXPECT_EQ(diffForm().fieldLines(1),
              std::vector<std::string>{"Константы канала 3 / Kd: 0.818 → 0.805"});
    // Index 2 is past the last row and gives an empty list.
    EXPECT_TRUE(diffForm().fieldLines(2).empty());

    // Taking the table from the unit leaves the constant's line alone.
    diffForm().setChecked(1, false);
    diffForm().btnTakeFromUnitClick();
    // With the table gone the constants move up from row 1 to row 0.
    ASSERT_EQ(diffForm().rows().size(), 1U);
    EXPECT_EQ(diffForm().fieldLines(0),
              std::vector<std::string>{"Константы канала 3 / Kd: 0.818 → 0.805"});
}

// A whole changed table is cut short with the count of the rest; bytes no field names still
// say what differs, under every region their run reaches.
TEST_F(ImageDiffTest, LongRegionsAreCutAndUnnamedBytesStillShow) {
    const SettingsImage base = DefaultSettingsImage();
    // Twelve more rows than the window shows, starting at row 2, so the list ends with one extra
    // line that counts the remaining 12.
    SettingsImage unit = withVolumes(base, 2, TImageDiffForm::kFieldLinesShown + 12, 100);
    const auto& regions = ImageRegions();
    const auto rest = std::find_if(regions.begin(), regions.end(),
                                   [](const ImageRegion& r) { return r.name == "Прочее"; });
    ASSERT_NE(rest, regions.end());
    unit[rest->offset + 1] ^= 0xFF;
    compare(base, unit);
    ASSERT_EQ(diffForm().rows().size(), 2U);
    const std::vector<std::string>& table = diffForm().fieldLines(0);
    ASSERT_EQ(table.size(), TImageDiffForm::kFieldLinesShown + 1);
    EXPECT_EQ(table[0].rfind("Градуировочная таблица 2, строка 2: ", 0), 0U) << table[0];
    EXPECT_EQ(table.back(), "… и ещё 12");
    ASSERT_EQ(diffForm().fieldLines(1).size(), 1U);
    EXPECT_EQ(diffForm().fieldLines(1)[0].rfind("Прочее, байт 0x", 0), 0U)
        << diffForm().fieldLines(1)[0];
}

// The fast road: the signature of each of the 34 blocks, then only the block that differs,
// and no page of the image; the window lists it with its field lines and says how it knows.
TEST_F(ImageDiffTest, SignaturesFindTheDifferingBlockAndOnlyItIsRead) {
    const SettingsImage base = DefaultSettingsImage();
    const SettingsImage pc = withKd(base, "0.818");
    const SettingsImage unit = withKd(base, "0.805");
    ASSERT_TRUE(WriteWholeSettingsFile(file, pc).ok());
    diffForm().Compare(1);
    serve(unit);
    EXPECT_EQ(afterPages, "");
    EXPECT_EQ(signaturesServed(), SignedBlocks().size());
    EXPECT_EQ(SignedBlocks().size(), 34U);
    EXPECT_EQ(servedOf(cmd::CMD54), 1U) << "one block read";
    EXPECT_EQ(servedOf(cmd::CMD87), 0U) << "no page of the image";
    // With the one block that was read put in place, the whole signature agrees, so no page has to
    // be fetched; the next test shows the other outcome.
    EXPECT_EQ(servedOf(cmd::CMD88), 1U) << "the whole image's signature closes the comparison";
    ASSERT_TRUE(diffForm().visible());
    ASSERT_EQ(diffForm().rows().size(), 1U);
    EXPECT_EQ(diffForm().rows()[0].text.rfind("Константы канала 3: ", 0), 0U);
    EXPECT_EQ(diffForm().fieldLines(0),
              std::vector<std::string>{"Константы канала 3 / Kd: 0.818 → 0.805"});
    EXPECT_EQ(diffForm().note(), "Сверено по сигнатурам блоков: прочитано блоков 1 из 34.");
    EXPECT_EQ(fileBytes(), std::vector<std::uint8_t>(pc.begin(), pc.end()));

    // Taken into the file, it is what the unit holds, byte for byte.
    diffForm().btnTakeFromUnitClick();
    EXPECT_EQ(fileBytes(), std::vector<std::uint8_t>(unit.begin(), unit.end()));
    EXPECT_TRUE(diffForm().rows().empty());
}

// Any settings file, not only the unit's own: the same fast road, the window naming the file,
// and what is put right goes into that file (kept first) or from it, the unit's own file
// untouched throughout.
TEST_F(ImageDiffTest, AChosenFileIsComparedByBlockSignaturesAndPutRightInItself) {
    const SettingsImage base = DefaultSettingsImage();
    const SettingsImage pc = withKd(base, "0.818");
    const SettingsImage unit = withKd(base, "0.805");
    ASSERT_TRUE(WriteWholeSettingsFile(file, base).ok());
    const fs::path chosen = root / "elsewhere" / "plant two.BIN";
    ASSERT_TRUE(WriteWholeSettingsFile(chosen, pc).ok());

    diffForm().CompareWithFile(1, chosen.string());
    serve(unit);
    EXPECT_EQ(afterPages, "");
    EXPECT_EQ(signaturesServed(), 34U);
    EXPECT_EQ(servedOf(cmd::CMD54), 1U) << "one block read";
    EXPECT_EQ(servedOf(cmd::CMD87), 0U) << "no page of the image";
    ASSERT_TRUE(diffForm().visible());
    ASSERT_EQ(diffForm().rows().size(), 1U);
    EXPECT_EQ(diffForm().fieldLines(0),
              std::vector<std::string>{"Константы канала 3 / Kd: 0.818 → 0.805"});
    EXPECT_EQ(diffForm().file(), chosen);
    EXPECT_EQ(diffForm().caption(), "Отличия настроек КРТ от файла plant two.BIN");
    EXPECT_EQ(diffForm().summary().rfind("Файл: " + chosen.string() + "\n", 0), 0U)
        << diffForm().summary();

    // Into the unit: the chosen file's page.
    fake.prompts.answers = {true, false};
    diffForm().btnWriteToUnitClick();
    EXPECT_EQ(answerPages(pc, false), std::vector<std::size_t>{92});
    served.clear();

    // Back, as it was, then from the unit into the chosen file after a backup of it. While
    // the new comparison runs, the list of the last one is gone and its buttons do nothing.
    ASSERT_TRUE(WriteWholeSettingsFile(chosen, pc).ok());
    diffForm().CompareWithFile(1, chosen.string());
    EXPECT_FALSE(diffForm().visible());
    fake.prompts.shown.clear();
    fake.prompts.answers = {true};
    diffForm().btnWriteToUnitClick();
    diffForm().btnTakeFromUnitClick();
    EXPECT_EQ(texts(),
              std::vector<std::string>(2, "Обмен с КРТ ещё идёт. Дождитесь его окончания."));
    serve(unit);
    EXPECT_EQ(afterPages, "") << "no page written meanwhile";
    ASSERT_EQ(diffForm().rows().size(), 1U);
    fake.prompts.shown.clear();
    diffForm().btnTakeFromUnitClick();
    EXPECT_EQ(fileBytes(chosen), bytesOf(unit));
    ASSERT_EQ(SettingsBackups(chosen).size(), 1U);
    EXPECT_EQ(texts(), std::vector<std::string>{"Отмеченные области КРТ сохранены в файл.\n" +
                                                chosen.string()});
    EXPECT_EQ(fileBytes(), std::vector<std::uint8_t>(base.begin(), base.end()));
    EXPECT_TRUE(SettingsBackups(file).empty());

    // The unit's own file by name is the fixed comparison: the window names it.
    diffForm().CompareWithFile(1, (folder / "." / file.filename()).string());
    serve(unit);
    EXPECT_EQ(diffForm().file(), file);
}

// A copy from the backup folder is compared like any file and written from, but the unit's
// bytes never go into it: it must go on saying what the settings file held when it was kept.
TEST_F(ImageDiffTest, ABackupCopyNeverTakesTheUnitsBytes) {
    const SettingsImage pc = patternImage();
    const SettingsImage unit = changedImage(pc);
    const fs::path copy = SettingsBackupFolder(file) / "KRT1_SETTINGS.20261201-090000.BIN";
    ASSERT_TRUE(WriteWholeSettingsFile(copy, pc).ok());

    diffForm().CompareWithFile(1, copy.string());
    serve(unit);
    ASSERT_EQ(diffForm().rows().size(), 2U);
    fake.prompts.shown.clear();
    diffForm().btnTakeFromUnitClick();
    EXPECT_EQ(texts(), std::vector<std::string>{"Резервная копия не изменяется. Чтобы взять "
                                                "настройки из КРТ, сравните КРТ с файлом "
                                                "настроек."});
    std::ifstream in(copy, std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}),
              std::vector<std::uint8_t>(pc.begin(), pc.end()));
    EXPECT_FALSE(fs::exists(SettingsBackupFolder(copy)));
}

// A chosen file that is no whole image is refused with its name and the reason, and nothing
// goes on the line; only the unit's own file is ever made up.
TEST_F(ImageDiffTest, AChosenFileThatIsNoWholeImageIsRefusedBeforeTheLine) {
    const fs::path missing = root / "missing.BIN";
    const fs::path shorter = root / "short.BIN";
    const fs::path longer = root / "long.BIN";
    const fs::path folderAtName = root / "folder.BIN";
    const fs::path tooLong = root / std::string(300, 'x');
    const auto bytes = [](const fs::path& path, std::size_t size) {
        std::ofstream(path, std::ios::binary) << std::string(size, '\x11');
    };
    bytes(shorter, layout::kImageSize - 1);
    bytes(longer, layout::kImageSize + 1);
    fs::create_directories(folderAtName);
    const std::pair<fs::path, std::string> cases[] = {
        {missing, "Файл с настройками " + missing.string() + " не найден. Файл не использован."},
        {shorter, "Файл с настройками " + shorter.string() +
                      " имеет размер 28159 байт, а должен иметь 28160 байт. Файл не использован."},
        {longer, "Файл с настройками " + longer.string() +
                     " имеет размер 28161 байт, а должен иметь 28160 байт. Файл не использован."},
        {folderAtName, "Файл с настройками " + folderAtName.string() +
                           " не является обычным файлом. Файл не использован."},
        {tooLong, "Не удается прочитать файл с настройками.\n" + tooLong.string() +
                      ": слишком длинное имя файла или пути"},
    };
    for (const auto& [chosen, text] : cases) {
        SCOPED_TRACE(chosen.filename().string().substr(0, 20));
        fake.prompts.shown.clear();
        diffForm().CompareWithFile(1, chosen.string());
        EXPECT_EQ(texts(), std::vector<std::string>{text});
        ASSERT_FALSE(fake.prompts.shown.empty());
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
        EXPECT_EQ(fake.port.takeWritten(), "");
        EXPECT_FALSE(diffForm().visible());
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(file)) << "the unit's own file is not made for another's comparison";
}

// The list the dialogs offer: the file used last first, each file once however it was
// spelled, five at most, and a file that has gone is dropped for good when next offered.
TEST(RecentSettingsFilesTest, KeepsFiveMostRecentFirstOnceEachAndDropsVanishedOnes) {
    const fs::path dir =
        fs::temp_directory_path() / ("tl7r_recent_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "sub");
    const auto name = [&dir](int i) { return (dir / ("f" + std::to_string(i) + ".BIN")).string(); };
    for (int i = 1; i <= 7; ++i) {
        std::ofstream(name(i)) << "x";
    }
    test::MemorySettingsStore store;
    AppSettings settings(store);
    RecentSettingsFiles recent(settings);
    EXPECT_TRUE(recent.offered().empty());

    struct Step {
        std::string used;
        std::vector<std::string> offered;
    };
    const Step steps[] = {
        {name(1), {name(1)}},
        {name(2), {name(2), name(1)}},
        {name(1), {name(1), name(2)}},
        // The same file by another spelling moves up rather than doubling.
        {(dir / "sub" / ".." / "f2.BIN").string(),
         {(dir / "sub" / ".." / "f2.BIN").string(), name(1)}},
        {name(3), {name(3), (dir / "sub" / ".." / "f2.BIN").string(), name(1)}},
        {name(4), {name(4), name(3), (dir / "sub" / ".." / "f2.BIN").string(), name(1)}},
        {name(5), {name(5), name(4), name(3), (dir / "sub" / ".." / "f2.BIN").string(), name(1)}},
        {name(6), {name(6), name(5), name(4), name(3), (dir / "sub" / ".." / "f2.BIN").string()}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.used);
        recent.remember(step.used);
        EXPECT_EQ(recent.offered(), step.offered);
    }
    // Another run reads the same list from the one setting.
    EXPECT_EQ(RecentSettingsFiles(settings).offered(), steps[7].offered);
    EXPECT_EQ(store.values.count(RecentSettingsFiles::kSetting), 1U);

    fs::remove(name(4));
    fs::remove(name(6));
    const std::vector<std::string> left{name(5), name(3), (dir / "sub" / ".." / "f2.BIN").string()};
    EXPECT_EQ(recent.offered(), left);
    EXPECT_EQ(RecentSettingsFiles(settings).offered(), left) << "dropped for good";
    // A store that refuses the list costs only the list.
    store.readOnly = true;
    EXPECT_NO_THROW(recent.remember(name(7)));
    EXPECT_EQ(recent.offered(), left);
    fs::remove_all(dir);
}

// "Сравнить с файлом…": the dialog opens in the settings folder on settings files and offers
// the files used lately; the file chosen is compared by block signatures and remembered.
TEST_F(ImageDiffTest, CompareWithFileFromTheMenuAsksTheDialogAndRemembersTheFile) {
    const SettingsImage base = DefaultSettingsImage();
    const fs::path chosen = root / "plant.BIN";
    ASSERT_TRUE(WriteWholeSettingsFile(chosen, withKd(base, "0.818")).ok());
    RecentSettingsFiles(app->MainForm->settings()).remember(file.string());
    ASSERT_TRUE(WriteWholeSettingsFile(file, base).ok());

    fake.fileDialogs.openAnswer = std::nullopt;
    app->MainForm->menu().click("mmCompareWithFile");
    ASSERT_EQ(fake.fileDialogs.requests.size(), 1U);
    const FileDialogRequest& asked = fake.fileDialogs.requests[0];
    EXPECT_EQ(asked.title, "Сравнить с файлом");
    EXPECT_EQ(asked.initialFolder, folder.string());
    EXPECT_NE(asked.filter.find("*.BIN"), std::string::npos);
    EXPECT_EQ(asked.recentFiles, std::vector<std::string>{file.string()});
    EXPECT_EQ(fake.port.takeWritten(), "") << "cancelled: nothing asked of the unit";

    fake.fileDialogs.openAnswer = chosen.string();
    app->MainForm->menu().click("mmCompareWithFile");
    // While the signatures are asked, the items say so before any dialog.
    const std::size_t dialogsAsked = fake.fileDialogs.requests.size();
    fake.prompts.shown.clear();
    for (const char* item :
         {"mmCompareWithFile", "mmSaveSettingsAs", "mmWriteFromFile", "mmReadAllSettings",
          "mmWriteAllSettings", "mmSignaturesAllSettings"}) {
        app->MainForm->menu().click(item);
    }
    EXPECT_EQ(fake.fileDialogs.requests.size(), dialogsAsked);
    EXPECT_EQ(texts(),
              std::vector<std::string>(6, "Обмен с КРТ ещё идёт. Дождитесь его окончания."));
    serve(withKd(base, "0.805"));
    EXPECT_EQ(signaturesServed(), 34U);
    EXPECT_EQ(servedOf(cmd::CMD54), 1U);
    EXPECT_EQ(servedOf(cmd::CMD87), 0U);
    ASSERT_TRUE(diffForm().visible());
    EXPECT_EQ(diffForm().file(), chosen);
    EXPECT_EQ(fake.fileDialogs.requests.back().recentFiles,
              (std::vector<std::string>{file.string()}));
    EXPECT_EQ(RecentSettingsFiles(app->MainForm->settings()).offered(),
              (std::vector<std::string>{chosen.string(), file.string()}));
}

// "Сохранить настройки как…" proposes the unit's own name in the settings folder, reads the
// whole image with no question of its own and writes the file only once every page came,
// keeping the file it replaces; "Записать из файла…" sends every page of the file chosen.
TEST_F(ImageDiffTest, SaveAsWritesTheWholeImageAndWriteFromFileSendsTheChosenFile) {
    const SettingsImage unit = patternImage();
    const fs::path target = root / "saved" / "copy.BIN";
    fs::create_directories(target.parent_path());
    const SettingsImage before = DefaultSettingsImage();
    ASSERT_TRUE(WriteWholeSettingsFile(target, before).ok());
    fake.fileDialogs.saveAnswer = target.string();

    // A read that stops halfway leaves the file as it was.
    app->MainForm->menu().click("mmSaveSettingsAs");
    ASSERT_EQ(fake.fileDialogs.requests.size(), 1U);
    EXPECT_EQ(fake.fileDialogs.requests[0].title, "Сохранить настройки как");
    EXPECT_EQ(fake.fileDialogs.requests[0].proposedName, "KRT1_SETTINGS.BIN");
    EXPECT_EQ(fake.fileDialogs.requests[0].initialFolder, folder.string());
    EXPECT_TRUE(texts().empty()) << "the dialog was the question";
    // While it runs, the items say so before any dialog.
    for (const char* item : {"mmCompareWithFile", "mmSaveSettingsAs", "mmWriteFromFile"}) {
        app->MainForm->menu().click(item);
    }
    EXPECT_EQ(fake.fileDialogs.requests.size(), 1U);
    EXPECT_EQ(texts(), std::vector<std::string>(
                           3, "Обмен всеми настройками с КРТ уже идет. Дождитесь его окончания."));
    fake.prompts.shown.clear();
    for (int page = 0; page < 10; ++page) {
        const std::string written = fake.port.takeWritten();
        receive(frameWithLrc("0157" + written.substr(5, 2) +
                             pageHex(unit, static_cast<std::size_t>(page))));
    }
    app->MainForm->wholeImageTransfer().Cancel();
    EXPECT_EQ(fileBytes(target), bytesOf(before));
    EXPECT_TRUE(SettingsBackups(target).empty());

    fake.prompts.shown.clear();
    fake.port.takeWritten();
    app->MainForm->menu().click("mmSaveSettingsAs");
    EXPECT_EQ(answerPages(unit, true).size(), layout::kPageCount);
    EXPECT_EQ(fileBytes(target), bytesOf(unit));
    ASSERT_EQ(SettingsBackups(target).size(), 1U);
    EXPECT_EQ(texts(), std::vector<std::string>{"Настройки считаны и сохранены в файл.\n" +
                                                target.string()});

    // Back into the unit: the question of "Записать все настройки", then all 220 pages of it.
    fake.prompts.shown.clear();
    fake.prompts.answers = {true};
    fake.fileDialogs.openAnswer = target.string();
    app->MainForm->menu().click("mmWriteFromFile");
    EXPECT_EQ(fake.fileDialogs.requests.back().title, "Записать из файла");
    EXPECT_EQ(fake.fileDialogs.requests.back().recentFiles,
              std::vector<std::string>{target.string()});
    EXPECT_EQ(answerPages(unit, false).size(), layout::kPageCount);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Записать все настройки в КРТ?",
                                                 "Все настройки записаны в КРТ."}));
    EXPECT_FALSE(fs::exists(file)) << "the unit's own file is neither read nor made";
}

// A chosen file that holds no whole image is refused before any question and before the
// line, from either item that reads one.
TEST_F(ImageDiffTest, TheMenuRefusesAFileThatIsNoWholeImage) {
    const fs::path shorter = root / "short.BIN";
    std::ofstream(shorter, std::ios::binary) << std::string(100, '\x11');
    const fs::path missing = root / "gone.BIN";
    for (const char* item : {"mmCompareWithFile", "mmWriteFromFile"}) {
        for (const fs::path& chosen : {shorter, missing}) {
            SCOPED_TRACE(std::string(item) + " " + chosen.string());
            fake.prompts.shown.clear();
            fake.prompts.answers = {true};
            fake.fileDialogs.openAnswer = chosen.string();
            app->MainForm->menu().click(item);
            ASSERT_EQ(texts().size(), 1U);
            EXPECT_NE(texts()[0].find(chosen.string()), std::string::npos) << texts()[0];
            EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
            EXPECT_EQ(fake.port.takeWritten(), "");
        }
    }
    EXPECT_TRUE(RecentSettingsFiles(app->MainForm->settings()).offered().empty());
    // A folder where the copy would go is refused before 220 pages are read for nothing.
    fake.prompts.shown.clear();
    fake.fileDialogs.saveAnswer = root.string();
    app->MainForm->menu().click("mmSaveSettingsAs");
    EXPECT_EQ(texts(),
              std::vector<std::string>{"Файл с настройками " + root.string() +
                                       " не является обычным файлом. Файл не использован."});
    EXPECT_EQ(fake.port.takeWritten(), "");
}

// A table travels in its pages; bytes no block signs make the whole signature differ, and
// then the image is read page by page as before, the window saying why.
TEST_F(ImageDiffTest, TablesComeInPagesAndBytesOutsideBlocksFallBackToTheWholeImage) {
    const SettingsImage base = DefaultSettingsImage();
    SettingsImage unit = withVolumes(base, 17, 1, 3450);
    ASSERT_TRUE(WriteWholeSettingsFile(file, base).ok());
    diffForm().Compare(1);
    serve(unit);
    // Exactly one table's worth of pages: the tables whose signatures agree are not read.
    EXPECT_EQ(servedOf(cmd::CMD60), static_cast<std::size_t>(table_pages::kPages));
    EXPECT_EQ(servedOf(cmd::CMD87), 0U);
    ASSERT_EQ(diffForm().rows().size(), 1U);
    EXPECT_EQ(diffForm().rows()[0].text.rfind("Градуировочная таблица 2: ", 0), 0U);

    const auto& regions = ImageRegions();
    const auto rest = std::find_if(regions.begin(), regions.end(),
                                   [](const ImageRegion& r) { return r.name == "Прочее"; });
    ASSERT_NE(rest, regions.end());
    unit[rest->offset + 1] ^= 0xFF;
    // Counting starts afresh, so the figures below belong to the second comparison alone.
    served.clear();
    diffForm().Compare(1);
    serve(unit);
    // The differing byte lies outside the signed blocks, so their signatures cannot reveal it.
    // Only the whole signature does, and then every page is read once.
    EXPECT_EQ(servedOf(cmd::CMD87), layout::kPageCount);
    EXPECT_EQ(afterPages, "");
    ASSERT_EQ(diffForm().rows().size(), 2U);
    EXPECT_EQ(diffForm().note(),
              "Отличаются и байты вне блоков: прочитаны все страницы настроек КРТ.");
}

// A block whose bytes as read are not what its signature said is not taken for the unit's.
TEST_F(ImageDiffTest, ABlockReadThatDisagreesWithItsSignatureIsRefused) {
    const SettingsImage base = DefaultSettingsImage();
    ASSERT_TRUE(WriteWholeSettingsFile(file, base).ok());
    diffForm().Compare(1);
    const SettingsImage unit = withKd(base, "0.805");
    // One answer for each signed block uses up all the signature requests with Kd at 0.805, so the
    // next request is the read of the differing block. It is served from an image with 0.9, and
    // its bytes no longer fit the signature given.
    for (std::size_t i = 0; i < SignedBlocks().size(); ++i) {
        serveOne(unit);
    }
    // The unit changes between its signature and the read.
    serve(withKd(base, "0.9"));
    EXPECT_FALSE(diffForm().visible());
    EXPECT_EQ(texts(), std::vector<std::string>{BlockSurvey::kReadDiffers});
    // The comparison stops at the refused block, before the closing signature of the whole image
    // is asked.
    EXPECT_EQ(servedOf(cmd::CMD88), 0U);
}

} // namespace
} // namespace tl7r
