// Any bytes from the line, in any split, go through the port reader, the frame
// assembler, the dispatcher and the handlers of the configurator's windows without touching
// memory outside a buffer.
#include "core/shell/main_form.h"
#include "fake_platform.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

struct Harness {
    // Answers reach most handlers only through an exchange waiting for them, so each input
    // starts with one of the requests a user makes; the line's bytes then answer it.
    Harness() {
        fake.prompts.defaultAnswer = true;
        form.OpenPort("fuzz", "19200");
    }

    static tl7r::test::FakePlatform& withFuzzFolders(tl7r::test::FakePlatform& fake) {
        fake.store.values["DataPath"] = "/tmp/tl7r-fuzz/data";
        fake.store.values["SettingsPath"] = "/tmp/tl7r-fuzz/settings";
        return fake;
    }

    tl7r::test::FakePlatform fake;
    tl7r::UnitLine line{withFuzzFolders(fake).lineParts()};
    tl7r::TfrmProgressBar progressWindow;
    tl7r::TMainForm form{fake.platform, line, tl7r::StartupEnvironment{"/tmp/tl7r-fuzz"},
                         progressWindow};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    if (size == 0) {
        return 0;
    }
    // The first byte picks how the line splits the rest into reads, and the mode.
    const std::size_t chunk = (data[0] & 0x3F) + 1;
    harness.form.loaderMode().set((data[0] & 0x40) != 0);
    harness.form.menu().setChecked("MMAutoDefineAdrBO", (data[0] & 0x80) != 0);
    static const char* const kAsks[] = {"mmCMD50GetStatusBO", "MMSensorSearch",
                                        "mmReadAllSettings",  "mmSignaturesAllSettings",
                                        "MMStartMes",         "MMBootLoader"};
    if (!harness.line.busy()) {
        harness.form.menu().click(kAsks[size % std::size(kAsks)]);
    }
    for (std::size_t pos = 1; pos < size; pos += chunk) {
        const std::size_t count = std::min(chunk, size - pos);
        harness.fake.port.feed(std::string(reinterpret_cast<const char*>(data + pos), count));
        harness.fake.timers.advance(1);
    }
    harness.fake.timers.advance(1000);
    harness.fake.prompts.shown.clear();
    return 0;
}
