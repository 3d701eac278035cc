// Replaces of one file that run at once, as two copies of the program saving the same file do: each
// clears the temporaries killed writers left once it is done, and none may take another writer's
// temporary for one of those, whatever point that writer is at. Every replace succeeds, the file
// holds one writer's content whole, and no temporary is left.

#include "base/AtomicFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace atomicfiletest {

namespace fs = std::filesystem;
using namespace pelto;

TEST(AtomicFile, ReplacesOfOneFileAtOnceAllSucceed) {
    const fs::path folder = fs::temp_directory_path() / ("pelto-atomicfile-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "Plans 🎨 cafe\u0301.pelt";

    constexpr int writers = 4;
    constexpr int replaces = 1000;
    std::vector<std::string> contents;
    for (int w = 0; w < writers; ++w)
        contents.push_back(std::string(1000 + w, static_cast<char>('a' + w)));
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            // All begin together, so that their replaces overlap from the first.
            ready.fetch_add(1);
            while (ready.load() < writers) {
            }
            const std::string& text = contents[static_cast<std::size_t>(w)];
            const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            for (int i = 0; i < replaces; ++i)
                if (AtomicFile::replace(target, bytes, {AtomicFile::Durability::content, {}, {}}))
                    failures.fetch_add(1);
        });
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(failures.load(), 0) << "replaces failed while others ran";
    std::ifstream in(target, std::ios::binary);
    const std::string held{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(std::find(contents.begin(), contents.end(), held), contents.end()) << "the file is torn";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path() != target)
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.size() << " temporaries left, the first " << left.front();
    fs::remove_all(folder);
}

} // namespace atomicfiletest
