// Runs a fuzz target over every input of the directories given, as the
// ordinary test run does with the seed corpus and the kept crash inputs:
//
//   <target>_replay CORPUS [KEPT...]
//
// The seed corpus must hold at least one input and every directory named must
// exist: a corpus folder that was renamed, moved or emptied would otherwise
// replay nothing and pass. Names starting with a dot (.gitkeep) are no inputs.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

void RunFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

// How many inputs the directory held; none when it is no directory.
std::optional<int> RunDirectory(const char* directory) {
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) return std::nullopt;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with('.')) continue;
        RunFile(entry.path());
        ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS [KEPT...]\n", argv[0]);
        return 2;
    }
    int total = 0;
    for (int i = 1; i < argc; ++i) {
        const std::optional<int> count = RunDirectory(argv[i]);
        if (!count) {
            std::fprintf(stderr, "%s: no such directory\n", argv[i]);
            return 1;
        }
        if (i == 1 && *count == 0) {
            std::fprintf(stderr, "%s: the seed corpus holds no input\n", argv[i]);
            return 1;
        }
        total += *count;
    }
    std::printf("%d inputs replayed\n", total);
    return 0;
}
