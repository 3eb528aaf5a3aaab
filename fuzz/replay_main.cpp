// Stand-in driver for fuzz targets in builds without libFuzzer: replays every file of the seed
// folders given on the command line, then a fixed series of pseudo-random and mutated inputs, through
// LLVMFuzzerTestOneInput. A crash or sanitizer report fails the ctest that runs it.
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

std::vector<std::vector<std::uint8_t>> loadSeeds(int argc, char **argv)
{
    std::vector<std::vector<std::uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        std::filesystem::path root(argv[i]);
        if (!std::filesystem::exists(root, ec))
            continue;
        auto add = [&seeds](const std::filesystem::path &file) {
            std::ifstream in(file, std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        if (std::filesystem::is_directory(root, ec)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(root, ec))
                if (entry.is_regular_file())
                    add(entry.path());
        } else {
            add(root);
        }
    }
    return seeds;
}

} // namespace

int main(int argc, char **argv)
{
    auto seeds = loadSeeds(argc, argv);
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
