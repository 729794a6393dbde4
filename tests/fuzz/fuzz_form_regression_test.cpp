// Replays the window descriptions the form fuzzer once failed on (tests/fuzz_regressions/form/), and the sound
// seed descriptions cut at every line and with bytes changed: each must read or end in a description error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/window/forms.h"
#include "fuzz_form.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Feed(const std::string& bytes) {
    return fuzzing::FuzzForm(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(FuzzFormRegressions, KeptInputsEndCleanly) {
    const std::filesystem::path dir = std::filesystem::path(VELMORA_TESTS_DIR) / "fuzz_regressions" / "form";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no kept inputs";
    for (const auto& file : std::filesystem::directory_iterator(dir)) {
        if (file.is_regular_file()) {
            EXPECT_EQ(Feed(Read(file.path())), 0) << file.path().filename();
        }
    }
}

TEST(FuzzFormRegressions, SeedsCutShortAndChanged) {
    TempDir dir;
    fuzzing::WriteFormSeeds(dir.Path().c_str());
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(dir.Path()) / "form")) {
        const std::string sound = Read(file.path());
        ASSERT_FALSE(sound.empty());
        EXPECT_EQ(Feed(sound), 0) << file.path().filename();
        for (size_t at = sound.find('\n'); at != std::string::npos; at = sound.find('\n', at + 1))
            EXPECT_EQ(Feed(sound.substr(0, at)), 0) << file.path().filename() << " cut at " << at;
        // Each digit made a 9: sizes, codes and counts grow past what a screen or a character holds.
        std::string grown = sound;
        for (char& c : grown)
            if (c >= '0' && c <= '8') c = '9';
        EXPECT_EQ(Feed(grown), 0) << file.path().filename() << " with grown numbers";
    }
}

}  // namespace

// The application object lives for the whole run and goes before exit, with the window system it started.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
