// A hung printing system: the private cupsd stopped (SIGSTOP) before a print and in the
// middle of a page's upload. Every print, discovery and quit ends within its deadline with
// the booth's own words. The deadlines are set low here; a call fails the test only when it
// outlives its deadline several times over.
#include "Printing/Output.h"
#include "Printing/PrintingServices.h"

#include "PrivateCups.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Low enough for a quick test, high enough that a cupsd that answers (under a loaded CI
// machine and the sanitizers) always answers within them.
constexpr auto requestLimit = 2000ms;
constexpr auto jobLimit = 3000ms;
// "Several times over": the margin every timing below is allowed.
constexpr qint64 margin = 4;

Cups::Limits lowLimits()
{
    Cups::Limits limits;
    limits.request = requestLimit;
    limits.job = jobLimit;
    return limits;
}

// Stops the private cupsd on demand, and continues it at the end whatever happened.
class StoppedCupsd {
public:
    StoppedCupsd() : m_pid(pid_t(qEnvironmentVariableIntValue("TAZU_CUPSD_PID"))) {}
    ~StoppedCupsd() { resume(); }
    bool valid() const { return m_pid > 0; }
    void stop()
    {
        if (::kill(m_pid, SIGSTOP) == 0)
            m_stopped = true;
    }
    void resume()
    {
        if (m_stopped.exchange(false))
            ::kill(m_pid, SIGCONT);
    }

private:
    pid_t m_pid;
    std::atomic<bool> m_stopped{false};
};

QImage sample(int w, int h, bool noise = false)
{
    QImage image(w, h, QImage::Format_RGB32);
    if (!noise) {
        image.fill(QColor(0xB6, 0x4C, 0x2F));
        return image;
    }
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xFF000000u | (random->generate() & 0xFFFFFFu);
    }
    return image;
}

EventSettings settingsFor(const QString &queue)
{
    EventSettings s;
    s.primaryPrinter = queue;
    s.defaultPaper = Paper::postcard;
    s.useSystemPrintConfig = false;
    s.maxCopies = 4;
    return s;
}

// The failure text of a print, empty when it printed.
QString failure(PrintService &service, const QImage &image, const QString &queue, const QString &root)
{
    try {
        awaitTask(service.printPhoto(image, Paper::postcard, 1, settingsFor(queue), root, false, std::nullopt));
    } catch (const CoreError &e) {
        return e.errorDescription();
    }
    return QString();
}

class CupsDeadline : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_CUPS();
        ASSERT_TRUE(StoppedCupsd().valid()) << "TAZU_CUPSD_PID is not set";
        ASSERT_TRUE(root.isValid());
    }

    QTemporaryDir root;
};

TEST_F(CupsDeadline, StoppedBeforeThePrintEveryCallEndsWithinItsDeadline)
{
    PrivateCups::Queue queue(QStringLiteral("Hung"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    StoppedCupsd cupsd; // continued before the queue is removed
    PrintingSystem printing(nullptr, Async::systemClock(), Cups::listQueues, lowLimits());
    PrintService &service = printing.printService();
    const QImage image = sample(600, 900);
    // It prints while cupsd answers (a loaded machine may need the warm catalogue of a second try).
    QString warm = failure(service, image, queue.name(), root.path());
    if (warm == PrintMessages::notAnswering())
        warm = failure(service, image, queue.name(), root.path());
    ASSERT_EQ(warm, QString());

    cupsd.stop();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failure(service, image, queue.name(), root.path()), PrintMessages::notAnswering());
    EXPECT_LT(clock.elapsed(), margin * jobLimit.count());

    // Two prints and a discovery asked for at once: none waits behind the others for longer
    // than its own deadline.
    clock.restart();
    std::optional<QString> first, second;
    std::optional<QList<PrinterDevice>> devices;
    qint64 firstEnd = 0, secondEnd = 0, devicesEnd = 0;
    auto run = [&](std::optional<QString> &out, qint64 &end) -> QCoro::Task<void> {
        try {
            co_await service.printPhoto(image, Paper::postcard, 1, settingsFor(queue.name()), root.path(), false,
                                        std::nullopt);
            out = QString();
        } catch (const CoreError &e) {
            out = e.errorDescription();
        }
        end = clock.elapsed();
    };
    auto discover = [&]() -> QCoro::Task<void> {
        devices = co_await printing.discovery().devices(true);
        devicesEnd = clock.elapsed();
    };
    QCoro::Task<void> a = run(first, firstEnd);
    QCoro::Task<void> b = run(second, secondEnd);
    QCoro::Task<void> c = discover();
    while ((!first || !second || !devices) && clock.elapsed() < 20 * jobLimit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(first && second && devices) << "a call never ended";
    EXPECT_EQ(*first, PrintMessages::notAnswering());
    EXPECT_EQ(*second, PrintMessages::notAnswering());
    EXPECT_LT(firstEnd, margin * jobLimit.count());
    EXPECT_LT(secondEnd, margin * jobLimit.count());
    EXPECT_LT(devicesEnd, margin * requestLimit.count());
    for (const PrinterDevice &device : *devices) {
        EXPECT_FALSE(device.isOnline) << device.name.toStdString();
        EXPECT_EQ(device.statusText, PrinterStatusText::unreadable());
    }

    // cupsd answers again (once it has worked off the requests left behind): so does the booth.
    cupsd.resume();
    QString again = PrintMessages::notAnswering();
    for (int attempt = 0; attempt < 10 && again == PrintMessages::notAnswering(); ++attempt)
        again = failure(service, image, queue.name(), root.path());
    EXPECT_EQ(again, QString());
}

TEST_F(CupsDeadline, QuittingDoesNotWaitForAHungCupsd)
{
    PrivateCups::Queue queue(QStringLiteral("Quit"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    StoppedCupsd cupsd; // continued before the queue is removed
    // Deadlines far beyond the test: only the quit may end the hung call.
    Cups::Limits patient;
    patient.request = 120s;
    patient.job = 120s;
    auto printing = std::make_unique<PrintingSystem>(nullptr, Async::systemClock(), Cups::listQueues, patient);
    std::optional<QString> outcome;
    bool cancelled = false;
    auto run = [&](PrintService &service) -> QCoro::Task<void> {
        try {
            co_await service.printPhoto(sample(600, 900), Paper::postcard, 1, settingsFor(queue.name()), root.path(),
                                        false, std::nullopt);
            outcome = QString();
        } catch (const Async::Cancelled &) {
            cancelled = true;
        } catch (const CoreError &e) {
            outcome = e.errorDescription();
        }
    };
    cupsd.stop();
    QCoro::Task<void> task = run(printing->printService());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(outcome) << "the print ended while cupsd was stopped";
    clock.restart();
    printing.reset();
    EXPECT_LT(clock.elapsed(), 3000); // "about a second" at most; here a tenth of one
    for (int i = 0; i < 20 && !cancelled && !outcome; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(cancelled); // the print ends silently: nothing is reported, nothing booked
    EXPECT_FALSE(outcome);
}

TEST_F(CupsDeadline, StoppedDuringTheUploadTheJobIsNotAccepted)
{
    PrivateCups::Queue queue(QStringLiteral("Upload"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    StoppedCupsd cupsd; // continued before the queue is removed
    // A document of 64 MB: cupsd is stopped once it has begun to write it into its spool
    // (a request file named by eight hexadecimal digits), so the hand-off hangs in the middle
    // of the upload.
    QByteArray pdf = "%PDF-1.4\n";
    pdf.resize(64 * 1024 * 1024);
    auto *random = QRandomGenerator::global();
    for (qsizetype i = 16; i + 4 <= pdf.size(); i += 4) {
        const quint32 word = random->generate();
        std::memcpy(pdf.data() + i, &word, 4);
    }
    const QDir spool(PrivateCups::folder() + QStringLiteral("/spool"));
    const QStringList before = spool.entryList(QDir::Files | QDir::NoDotAndDotDot);
    std::atomic<bool> watching{true}, stoppedDuring{false};
    std::thread watcher([&] {
        static const QRegularExpression request(QStringLiteral("^[0-9a-f]{8}$"));
        while (watching) {
            for (const QFileInfo &file : spool.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
                if (!before.contains(file.fileName()) && request.match(file.fileName()).hasMatch()
                    && file.size() > 0) {
                    cupsd.stop();
                    stoppedDuring = true;
                    return;
                }
            }
            std::this_thread::sleep_for(100us);
        }
    });
    // The printing worker's way: its thread's limits and the print's deadline.
    Cups::JobOutcome outcome;
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    std::thread printing([&] {
        Cups::setThreadLimits(lowLimits());
        const Cups::DeadlineScope scope(Cups::deadlineIn(jobLimit));
        outcome = Cups::submit({queue.name(), QStringLiteral("TAZU REZAR • upload"),
                                {{QStringLiteral("PageSize"), QStringLiteral("w288h432")}}, pdf});
        timedOut = scope.timedOut();
    });
    printing.join();
    const qint64 elapsed = clock.elapsed();
    watching = false;
    watcher.join();
    ASSERT_TRUE(stoppedDuring) << "cupsd was not stopped during the upload";
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.jobID, 0);
    EXPECT_TRUE(timedOut);
    EXPECT_LT(elapsed, margin * jobLimit.count());

    // The job cupsd made for the cut-off upload does not stay incoming: the next call that
    // finds cupsd answering again (the discovery's read) cancels it.
    cupsd.resume();
    const int abandoned = PrivateCups::lastJobID(queue.name());
    ASSERT_GT(abandoned, 0);
    std::thread discovery([&] {
        Cups::setThreadLimits(lowLimits());
        for (int attempt = 0; attempt < 10 && !Cups::listQueues().reachable; ++attempt)
            std::this_thread::sleep_for(200ms);
    });
    discovery.join();
    ASSERT_TRUE(PrivateCups::waitForJobEnd(abandoned));
    EXPECT_EQ(PrivateCups::jobAttributes(abandoned).value(QStringLiteral("job-state")), QStringLiteral("canceled"));
}

} // namespace
