// One postcard print from photo files as a process of its own, linked with the imaging
// library alone, so that its start is that of a program of the booth's imaging and not of a
// benchmark holding every subsystem: bench_ImagingCompose's whole-process row runs it beside
// four djpeg of the same files.
//   bench_print_once OUT FILE…   ("Together", graded "Vintage Warm")
#include "BenchPrint.h"

#include <QFile>
#include <QGuiApplication>

#include <exception>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Imaging::keepWorkingBuffers(); // as the booth does
    QGuiApplication app(argc, argv);
    QList<QString> paths;
    for (int i = 2; i < argc; ++i)
        paths.append(QFile::decodeName(argv[i]));
    try {
        printFiles(paths, benchPreset("Vintage Warm"), QFile::decodeName(argv[1]));
    } catch (const std::exception &) {
        return 1;
    }
    return 0;
}
