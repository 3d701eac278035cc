#pragma once

// The end of every benchmark program that needs an event loop but no widgets: one core application
// object, then the benchmarks.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace pelto::bench {

inline int runWithEventLoop(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace pelto::bench
