// Stand-in driver for fuzz targets in builds without libFuzzer: replays every file of the seed
// folders given on the command line, then a fixed series of pseudo-random and mutated inputs, through
// LLVMFuzzerTestOneInput. A crash or sanitizer report fails the ctest that runs it. The seeds are taken
// in the order of their paths, not the folder's listing order, so the mutated inputs are the same on every
// file system.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// False when a seed folder or file given does not exist: a replay without its seeds tests far less.
bool loadSeeds(int argc, char **argv, std::vector<std::vector<std::uint8_t>> *seeds)
{
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        std::filesystem::path root(argv[i]);
        if (!std::filesystem::exists(root, ec)) {
            std::fprintf(stderr, "no seeds at %s\n", argv[i]);
            return false;
        }
        std::vector<std::filesystem::path> found;
        if (std::filesystem::is_directory(root, ec)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(root, ec))
                if (entry.is_regular_file())
                    found.push_back(entry.path());
            std::sort(found.begin(), found.end());
        } else {
            found.push_back(root);
        }
        files.insert(files.end(), found.begin(), found.end());
    }
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        seeds->emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::vector<std::uint8_t>> seeds;
    if (!loadSeeds(argc, argv, &seeds))
        return 1;
    for (const auto &seed : seeds)
        LLVMFuzzerTestOneInput(seed.data(), seed.size());

    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 512);
    std::vector<std::uint8_t> buf;
    for (int round = 0; round < 4000; ++round) {
        if (!seeds.empty() && round % 2 == 0) {
            buf = seeds[static_cast<std::size_t>(round / 2) % seeds.size()];
            const int flips = 1 + byte(rng) % 8;
            for (int f = 0; f < flips && !buf.empty(); ++f)
                buf[static_cast<std::size_t>(rng()) % buf.size()] = static_cast<std::uint8_t>(byte(rng));
            if (byte(rng) < 64 && !buf.empty())
                buf.resize(static_cast<std::size_t>(rng()) % buf.size());
        } else {
            buf.resize(static_cast<std::size_t>(length(rng)));
            for (auto &b : buf)
                b = static_cast<std::uint8_t>(byte(rng));
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("replayed %zu seeds and 4000 generated inputs\n", seeds.size());
    return 0;
}
