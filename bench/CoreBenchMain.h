#pragma once
// The main of the benchmarks without widgets: a core application (an event loop for the
// network and the process runners), then Google Benchmark.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

inline int runCoreBenchmarks(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
