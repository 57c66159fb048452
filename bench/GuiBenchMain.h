#pragma once
// The main of the benchmarks that build widgets: an offscreen application named like the
// booth (so user defaults and the secret store are the booth's), then Google Benchmark.

#include "Imaging/Imaging.h"

#include <QApplication>

#include <benchmark/benchmark.h>

inline int runGuiBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Imaging::keepWorkingBuffers(); // as the booth does
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("net.tazu"));
    QCoreApplication::setApplicationName(QStringLiteral("TazuRezar"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
