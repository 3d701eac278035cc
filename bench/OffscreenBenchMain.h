#pragma once

// The end of every benchmark program that needs widgets: one application object on the offscreen
// platform, then the benchmarks.

#include <QApplication>
#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace pelto::bench {

inline int runOffscreen(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace pelto::bench
