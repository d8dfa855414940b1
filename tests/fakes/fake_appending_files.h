#pragma once

#include "core/platform/appending_file.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tl7r::test {

// Files in memory that count their openings; a write can be made to fail, and a file can
// be made to lose its name, as a removed one does.
class FakeAppendingFiles final : public AppendingFiles {
public:
    struct State {
        std::string bytes;
        bool open = false;
        bool named = true;
    };

    std::unique_ptr<AppendingFile> open(const std::filesystem::path& file,
                                        AppendOutcome& outcome) override {
        opened.push_back(file);
        State& state = files[file];
        state.open = true;
        state.named = true;
        outcome = AppendOutcome::Appended;
        return std::make_unique<File>(*this, state);
    }

    int openCount() const { return static_cast<int>(opened.size()); }

    std::map<std::filesystem::path, State> files;
    std::vector<std::filesystem::path> opened;
    // The next writes fail, as on a full disk.
    int failingWrites = 0;

private:
    class File final : public AppendingFile {
    public:
        File(FakeAppendingFiles& owner, State& state) : owner_(owner), state_(state) {}
        ~File() override { state_.open = false; }
        File(const File&) = delete;
        File& operator=(const File&) = delete;

        AppendOutcome append(std::string_view headerWhenEmpty, std::string_view bytes) override {
            if (owner_.failingWrites > 0) {
                --owner_.failingWrites;
                return AppendOutcome::CannotWrite;
            }
            if (state_.bytes.empty()) {
                state_.bytes += headerWhenEmpty;
            }
            state_.bytes += bytes;
            return AppendOutcome::Appended;
        }
        bool stillNamed() const override { return state_.named; }

    private:
        FakeAppendingFiles& owner_;
        State& state_;
    };
};

} // namespace tl7r::test
