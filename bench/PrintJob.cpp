// A postcard print handed to cupsd until the job is accepted: print.jpg read from the
// session folder, the plan and checks, the canvas drawn into a one-page PDF and the job
// created on the queue (the guest-experience goal is at most 0.5 s). With the catalogue
// cached (the booth's normal case) and cold (a fresh printing subsystem: catalogue, queue
// list and worker made anew); `lp` of the same PDF on the same queue as the anchor, alone
// and paired with the cached print in each iteration (the ratio's target: at most 2×).
//
// Runs against the private cupsd of scripts/with-services, on a queue of its own with the
// DNP DS-RX1 driver whose jobs are held, so that the driver's filters do not run meanwhile.
#include "Imaging/Imaging.h"
#include "Printing/PrintingServices.h"

#include "tests/support/AwaitTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>

namespace {

const QString queue = QStringLiteral("Bench_DS-RX1");

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString printJpg()
{
    return folder().filePath(QStringLiteral("print.jpg"));
}

int run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

EventSettings settings()
{
    EventSettings s;
    s.primaryPrinter = queue;
    s.defaultPaper = Paper::postcard;
    s.useSystemPrintConfig = false;
    return s;
}

void printOnce(benchmark::State &state, PrintingSystem &printing)
{
    const QImage image = Imaging::readJPEG(printJpg());
    try {
        const std::optional<PrintPlan> plan = awaitTask(printing.printService().printPhoto(
            image, Paper::postcard, 1, settings(), folder().path(), false, std::nullopt));
        if (!plan)
            state.SkipWithError("no plan");
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void postcardCached(benchmark::State &state)
{
    PrintingSystem printing;
    printOnce(state, printing); // catalogue, queue list and worker ready
    for (auto _ : state)
        printOnce(state, printing);
}

void postcardCold(benchmark::State &state)
{
    for (auto _ : state) {
        PrintingSystem printing;
        printOnce(state, printing);
    }
}

// The PDF the booth hands over for the session's print, written once for lp.
QString anchorPdf()
{
    const QString pdf = folder().filePath(QStringLiteral("postcard.pdf"));
    if (!QFile::exists(pdf)) {
        PrintCanvas canvas(Imaging::readJPEG(printJpg()), QSizeF(297.6, 460.8), QRectF(0, 9.12, 297.6, 442.56), 0, {},
                           true, true, true, 100, 1);
        QFile out(pdf);
        out.open(QIODevice::WriteOnly);
        out.write(canvas.pdf());
    }
    return pdf;
}

bool lpOnce(const QString &pdf)
{
    return run(QStringLiteral("lp"), {QStringLiteral("-d"), queue, QStringLiteral("-t"), QStringLiteral("TAZU REZAR • lp"),
                                      QStringLiteral("-o"), QStringLiteral("PageSize=w288h432"), QStringLiteral("-o"),
                                      QStringLiteral("print-scaling=none"), pdf})
           == 0;
}

// The anchor: lp of the PDF the booth hands over, on the same queue.
void lpAnchor(benchmark::State &state)
{
    const QString pdf = anchorPdf();
    for (auto _ : state) {
        if (!lpOnce(pdf))
            state.SkipWithError("lp failed");
    }
}

// The cached print and lp one after the other in each iteration, so that both see the same
// moment of a loaded machine: their means and the ratio (target: at most 2).
void postcardCachedBesideLp(benchmark::State &state)
{
    const QString pdf = anchorPdf();
    PrintingSystem printing;
    printOnce(state, printing);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        printOnce(state, printing);
        ours += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        if (!lpOnce(pdf))
            state.SkipWithError("lp failed");
        theirs += double(clock.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["printMs"] = ours / n;
    state.counters["lpMs"] = theirs / n;
    state.counters["ratioToLp"] = ours / theirs;
}

} // namespace

BENCHMARK(postcardCached)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(postcardCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(lpAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(postcardCachedBesideLp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TAZU_CUPS_DIR")) {
        std::fprintf(stderr, "bench_PrintJob needs the private cupsd: run it under scripts/with-services\n");
        return 1;
    }
    // The session's print: a 1200 × 1800 picture with detail, as a camera print has.
    QImage print(1200, 1800, QImage::Format_RGB32);
    {
        QPainter p(&print);
        for (int y = 0; y < 1800; y += 30)
            for (int x = 0; x < 1200; x += 30)
                p.fillRect(x, y, 30, 30, QColor::fromHsv((x + y) % 360, 120 + (x * 7 + y) % 120, 120 + (y / 30) % 120));
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 90));
        p.drawText(print.rect(), Qt::AlignCenter, QStringLiteral("TAZU REZAR"));
    }
    Imaging::saveJPEG(print, printJpg());
    const QString rx1 = qEnvironmentVariable("TAZU_CUPS_DIR") + QStringLiteral("/dsrx1.ppd");
    if (run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                        QStringLiteral("file:///dev/null"), QStringLiteral("-P"), rx1,
                                        QStringLiteral("-o"), QStringLiteral("job-hold-until-default=indefinite")})
        != 0) {
        std::fprintf(stderr, "could not add the bench queue\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
    run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
    return 0;
}
