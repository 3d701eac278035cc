// SVG import: parsing and layer building of generated documents shaped like icons and illustrations.
//
// Set PELTO_SVG_BENCH_OUT to a folder to have the generated documents written there, so that another
// renderer can be timed on the same files ("illustration.svg", about 5 MB; "elements-5000.svg").
// BM_RsvgConvert times rsvg-convert turning the same documents into a PNG at their own size (wall
// time, the process's start included; the counter "child_cpu_ms" is its processor time per run, the
// fairer figure on a loaded machine), as the yardstick the import is compared with.

#include "commands/svg/SVGImport.h"
#include "commands/svg/SVGTree.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace {

using namespace pelto;

// A path of `curves` cubic segments wandering around (x, y), closed, with an arc at the end.
std::string pathData(int x, int y, int curves, unsigned& seed) {
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 41) - 20;
    };
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on long chains of string sums.
    std::string d;
    const auto number = [&d](int value, char after) {
        d.append(std::to_string(value));
        d.push_back(after);
    };
    d.push_back('M');
    number(x, ' ');
    number(y, ' ');
    for (int i = 0; i < curves; ++i) {
        d.push_back('c');
        for (int k = 0; k < 6; ++k)
            number(next(), k % 2 ? ' ' : ',');
    }
    d.append("a5 5 0 0 1 5 5z");
    return d;
}

// `elements` shapes in groups of 50: paths, rounded rectangles and circles, with a style sheet, a
// shared gradient and transforms on the groups.
std::string generated(int elements, int curvesPerPath) {
    unsigned seed = 7;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2000 2000\" width=\"1000\">"
                      "<style>.a{fill:#3e72b0;stroke:#1d1d1b;stroke-width:2} .b{opacity:.5}</style>"
                      "<defs><linearGradient id=\"g\" x2=\"0\" y2=\"1\"><stop stop-color=\"#fff\"/>"
                      "<stop offset=\"1\" stop-color=\"#5294e2\"/></linearGradient></defs>";
    for (int i = 0; i < elements; ++i) {
        if (i % 50 == 0)
            svg += (i ? "</g>" : "") + std::string("<g transform=\"translate(") + std::to_string(i % 7 * 10) +
                   " 0) rotate(" + std::to_string(i % 3) + ")\">";
        const int x = (i * 37) % 1900, y = (i * 53) % 1900;
        switch (i % 3) {
        case 0:
            svg += "<path class=\"a\" d=\"" + pathData(x, y, curvesPerPath, seed) + "\"/>";
            break;
        case 1:
            svg += "<rect class=\"b\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                   "\" width=\"40\" height=\"20\" rx=\"4\" fill=\"url(#g)\"/>";
            break;
        default:
            svg += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) +
                   "\" r=\"12\" style=\"fill:rgba(200,40,40,0.8);stroke:none\"/>";
            break;
        }
    }
    return svg + "</g></svg>";
}

const std::string& document(int which) {
    static const std::string elements = generated(5000, 8);
    static const std::string illustration = generated(12000, 60);
    static const bool written = [] {
        if (const char* folder = std::getenv("PELTO_SVG_BENCH_OUT")) {
            std::ofstream(std::filesystem::path(folder) / "elements-5000.svg") << elements;
            std::ofstream(std::filesystem::path(folder) / "illustration.svg") << illustration;
        }
        return true;
    }();
    (void)written;
    return which == 0 ? elements : illustration;
}

void BM_ParseTree(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SVGImport::parseTree(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ImportSVG(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SVGImport::importSVG(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ImportSVG)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Runs rsvg-convert (found on PATH) on `file`, its PNG thrown away; false when it did not succeed.
bool rsvgConvert(const std::string& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "rsvg-convert";
    std::string format = "--format=png";
    char* argv[] = {program.data(), format.data(), const_cast<char*>(file.c_str()), nullptr};
    pid_t child = 0;
    const int started = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void BM_RsvgConvert(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("pelto-svg-bench-" + std::to_string(::getpid()) + ".svg");
    std::ofstream(file, std::ios::binary) << text;
    const auto childMilliseconds = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return ms(usage.ru_utime) + ms(usage.ru_stime);
    };
    const double before = childMilliseconds();
    for (auto _ : state)
        if (!rsvgConvert(file.string())) {
            state.SkipWithError("rsvg-convert did not run (librsvg2-bin)");
            break;
        }
    state.counters["child_cpu_ms"] =
        (childMilliseconds() - before) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    std::filesystem::remove(file);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RsvgConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
