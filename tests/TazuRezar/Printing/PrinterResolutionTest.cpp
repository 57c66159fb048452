// Which printer a print goes to, the loaded-paper message, the offline test and the ready
// rule of a queue, on a scripted printing system.
#include "Printing/Output.h"
#include "Printing/PrintPanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Wires discovery, paper service and print service together over a listing the test sets directly.
// No print server is involved, and time moves only when a test advances it.
class Resolution : public ::testing::Test {
protected:
    // Discovery over a scripted list, refreshed once so that the states are read.
    void listQueues(QList<Cups::QueueStatus> queues, bool refresh = true)
    {
        // The reader lambda returns this member without a lock, possibly on the worker, so it
        // should be replaced only while no refresh is running.
        listing = {true, std::move(queues)};
        discovery.snapshot(true);
        if (!refresh)
            return;
        QElapsedTimer timer;
        timer.start();
        // The end of a refresh is seen only if events are processed, so the loop keeps doing that.
        // After three seconds it gives up, and the test's own expectations then fail instead of
        // the run hanging.
        while (discovery.isRefreshing() && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    Cups::QueueListing listing;
    Async::VirtualTime time;
    Async::SerialQueue worker{QStringLiteral("test.printing")};
    PrinterDiscovery discovery{worker, time, [this] { return listing; }};
    // Every queue gets an empty driver description, so the results here come from the settings and
    // the queue states alone.
    PrinterPaperService papers{discovery, [](const QString &) { return Cups::DriverInfo(); }};
    PrintService service{worker, discovery, papers};
};

TEST_F(Resolution, PrimaryPrinterFallsBackToTheFirstOnlineThenTheFirst)
{
    EventSettings s;
    listQueues({});
    EXPECT_EQ(papers.primaryPrinter(s), QString());
    // A comes first but is offline, so B is picked. When A is the only queue, further down, it is
    // used even though it is offline.
    listQueues({{QStringLiteral("A"), false, false}, {QStringLiteral("B"), true, false}});
    EXPECT_EQ(papers.primaryPrinter(s), QStringLiteral("B"));
    time.advance(std::chrono::seconds(9));
    listQueues({{QStringLiteral("A"), false, false}});
    EXPECT_EQ(papers.primaryPrinter(s), QStringLiteral("A"));
    // A printer named in the settings is taken as it is, without checking that it is listed.
    s.primaryPrinter = QStringLiteral("Chosen");
    EXPECT_EQ(papers.primaryPrinter(s), QStringLiteral("Chosen"));
    EXPECT_EQ(papers.printer(Paper::strip, s), QStringLiteral("Chosen"));
    s.stripPrinter = QStringLiteral("Strips");
    EXPECT_EQ(papers.printer(Paper::strip, s), QStringLiteral("Strips"));
    // The separate strip printer serves the strip paper only; the wide strip stays on the primary
    // printer.
    EXPECT_EQ(papers.printer(Paper::stripWide, s), QStringLiteral("Chosen"));
}

TEST_F(Resolution, LoadedPaperMessages)
{
    EventSettings s;
    s.primaryPrinter = QStringLiteral("Main");
    // This is the paper declared as loaded in the main printer, against which each request below
    // is compared.
    s.defaultPaper = Paper::photo13x18;
    EXPECT_EQ(papers.loadedPaperMismatchMessage(Paper::postcard, s),
              QStringLiteral("Máy chính đang khai báo giấy ") + Paper(Paper::photo13x18).shortTitle()
                  + QStringLiteral(", không phải ") + Paper(Paper::postcard).shortTitle()
                  + QStringLiteral(". Thay giấy và cập nhật “Giấy đang nạp máy chính” trước khi in."));
    EXPECT_EQ(papers.loadedPaperMismatchMessage(Paper::photo13x18, s), std::nullopt);
    s.pairStrips = true;
    // With pairing on, a strip is printed on the pair sheet, so it is that sheet which must match
    // the loaded paper. Postcard against 13 x 18 does not, and the message names both.
    s.pairSheet = Paper::postcard;
    EXPECT_EQ(papers.loadedPaperMismatchMessage(Paper::strip, s),
              QStringLiteral("Máy in dải đang dùng chung máy chính, nhưng tờ ghép ") + Paper(Paper::postcard).shortTitle()
                  + QStringLiteral(" khác giấy đang nạp ") + Paper(Paper::photo13x18).shortTitle()
                  + QStringLiteral(". Chọn cùng một khổ hoặc dùng máy in dải riêng."));
    s.stripPrinter = QStringLiteral("Strips"); // a strip printer of its own holds its own paper
    EXPECT_EQ(papers.loadedPaperMismatchMessage(Paper::strip, s), std::nullopt);
}

TEST_F(Resolution, OfflinePrinterOnlyOnceReadOffline)
{
    EventSettings s;
    // Still "checking": not reported.
    listing = {true, {{QStringLiteral("A"), false, false}}};
    // The first snapshot only seeds the list, so A is listed but its state has not been confirmed
    // yet.
    discovery.snapshot();
    EXPECT_EQ(service.offlinePrinterName(Paper::postcard, s), std::nullopt);
    QElapsedTimer timer;
    timer.start();
    while (discovery.isRefreshing() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(service.offlinePrinterName(Paper::postcard, s), QStringLiteral("A"));
    // Nothing has been read about a name outside the list, so it is not reported as offline.
    s.primaryPrinter = QStringLiteral("Not_Listed");
    EXPECT_EQ(service.offlinePrinterName(Paper::postcard, s), std::nullopt);
    s.primaryPrinter.clear();
    time.advance(std::chrono::seconds(9));
    listQueues({});
    EXPECT_EQ(service.offlinePrinterName(Paper::postcard, s), std::nullopt);
}

TEST(QueueState, ReadyRule)
{
    struct Case {
        const char *state, *reasons;
        bool online;
    };
    // States 3, 4 and 5 are the IPP values for idle, processing and stopped. Idle and processing
    // count as ready unless a reason speaks against it: an empty-media warning does not, while
    // paused and offline-report do. The toner row shows that a reason counts even when it is
    // second in the list, and an empty state is not ready.
    const Case cases[] = {{"3", "none", true},
                          {"4", "none", true},
                          {"3", "media-empty-warning", true},
                          {"5", "none", false},
                          {"3", "paused", false},
                          {"4", "toner-low-report,offline-report", false},
                          {"", "", false}};
    for (const Case &c : cases)
        EXPECT_EQ(Cups::isOnline(QString::fromUtf8(c.state), QString::fromUtf8(c.reasons)), c.online)
            << c.state << " " << c.reasons;
}

} // namespace
