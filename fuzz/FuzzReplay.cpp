// Runs a libFuzzer harness without libFuzzer, for the test builds: every file under the paths given,
// then a fixed number of variations of each (bits flipped, cut short, a stretch repeated, random
// bytes) drawn from a fixed seed. A run is short and the same on every machine; it keeps each harness
// compiling and linking with the libraries it fuzzes, and runs them under the sanitizer build.
//
//     fuzz_<harness> [-runs=N] <file or folder>...      N variations per input, 256 by default

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

void run(const Bytes& input) {
    // A copy of exactly the input's size, so a read past its end is one the sanitizers see.
    const auto copy = std::make_unique<std::uint8_t[]>(input.size());
    std::copy(input.begin(), input.end(), copy.get());
    (void)LLVMFuzzerTestOneInput(copy.get(), input.size());
}

Bytes variation(const Bytes& input, std::mt19937& random) {
    Bytes out = input;
    const auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::size_t(random() % n); };
    switch (random() % 4) {
    case 0: // flip a few bits
        for (int i = 0; i < 1 + int(random() % 8) && !out.empty(); ++i)
            out[pick(out.size())] ^= std::uint8_t(1u << (random() % 8));
        break;
    case 1: // cut short
        out.resize(pick(out.size() + 1));
        break;
    case 2: { // repeat a stretch
        if (out.empty())
            break;
        const std::size_t from = pick(out.size());
        const std::size_t length = 1 + pick(std::min<std::size_t>(out.size() - from, 256));
        const Bytes stretch(out.begin() + std::ptrdiff_t(from), out.begin() + std::ptrdiff_t(from + length));
        out.insert(out.begin() + std::ptrdiff_t(pick(out.size() + 1)), stretch.begin(), stretch.end());
        break;
    }
    default: // overwrite a few bytes with random ones
        for (int i = 0; i < 1 + int(random() % 16) && !out.empty(); ++i)
            out[pick(out.size())] = std::uint8_t(random());
        break;
    }
    return out;
}

void addFile(const std::filesystem::path& path, std::vector<Bytes>& inputs) {
    std::ifstream in(path, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    int variations = 256;
    std::vector<Bytes> inputs{Bytes{}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-runs=", 0) == 0) {
            variations = std::stoi(arg.substr(6));
            continue;
        }
        const std::filesystem::path path(arg);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    addFile(entry.path(), inputs);
        } else if (std::filesystem::is_regular_file(path)) {
            addFile(path, inputs);
        } else {
            std::fprintf(stderr, "fuzz replay: FAIL no such input %s\n", arg.c_str());
            return 2;
        }
    }
    std::mt19937 random(20261216);
    std::size_t runs = 0;
    for (const Bytes& input : inputs) {
        run(input);
        ++runs;
        for (int v = 0; v < variations; ++v, ++runs)
            run(variation(input, random));
    }
    for (int r = 0; r < variations; ++r, ++runs) {
        Bytes noise(random() % 4096);
        for (std::uint8_t& b : noise)
            b = std::uint8_t(random());
        run(noise);
    }
    std::printf("fuzz replay: %zu inputs, %zu runs, no crash\n", inputs.size(), runs);
    return 0;
}
