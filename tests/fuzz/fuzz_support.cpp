/*
 * Creates one scratch directory per process on the first ScratchDirectory call, under /dev/shm
 * when it exists or else the system temporary directory, and removes it with its contents at exit.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <filesystem>

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "zv_fuzz.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

std::string ScratchDirectory() {
    static Scratch scratch;
    return scratch.path;
}
