// The driver papers, catalogues and queue states of the private cupsd's queues.
#include "Printing/CupsDriver.h"
#include "Printing/Output.h"
#include "Printing/PrinterDiscovery.h"
#include "Printing/PrinterPaperService.h"

#include "PrivateCups.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cups/cups.h>

#include "support/AwaitTask.h"

#include <gtest/gtest.h>

namespace {

class CupsCatalog : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_PRIVATE_CUPS(); }

    Async::SerialQueue worker{QStringLiteral("test.printing")};
    PrinterDiscovery discovery{worker, Async::systemClock()};
    PrinterPaperService papers{discovery};
};

TEST_F(CupsCatalog, DyeSubCataloguesMatchOnTheNominalSize)
{
    struct Case {
        const char *queue;
        PrinterFamily::Value family;
        QList<Paper> papers;
        QList<Paper> pairSheets;
        bool singleStrip;
    };
    const Case cases[] = {
        {"DNP_DS-RX1", PrinterFamily::dnp,
         {Paper::postcard, Paper::photo13x18, Paper::photo15x20, Paper::square12x12, Paper::square15x15},
         {Paper::postcard}, false},
        {"DNP_DS620", PrinterFamily::dnp,
         {Paper::postcard, Paper::photo13x18, Paper::photo15x20, Paper::square12x12, Paper::square15x15},
         {Paper::postcard}, true},
        {"Canon_SELPHY_CP1300", PrinterFamily::canonSelphy, {Paper::postcard100x148, Paper::photo89x119}, {}, false},
        {"EPSON_L8050_Series", PrinterFamily::epsonL8050, {Paper::postcard, Paper::a4}, {Paper::postcard}, false},
        {"IPP_Photo", PrinterFamily::other, {Paper::postcard, Paper::photo13x18}, {Paper::postcard}, false},
    };
    for (const Case &c : cases) {
        const PrinterPaperCatalog catalog = papers.catalog(QString::fromUtf8(c.queue));
        EXPECT_EQ(catalog.family, PrinterFamily(c.family)) << c.queue;
        EXPECT_EQ(catalog.papers(), c.papers) << c.queue;
        EXPECT_EQ(catalog.pairSheets(), c.pairSheets) << c.queue;
        EXPECT_EQ(catalog.supports(Paper::strip, false, Paper::postcard), c.singleStrip) << c.queue;
    }
    // The DS-RX1 cannot print a single strip, so pairing is forced on for it.
    EventSettings s;
    s.pairStrips = false;
    const PrinterPaperCatalog rx1 = papers.catalog(QStringLiteral("DNP_DS-RX1"));
    EXPECT_TRUE(PrinterPaperCatalog::reconcile(s, rx1, rx1).pairStrips);
    const PrinterPaperCatalog ds620 = papers.catalog(QStringLiteral("DNP_DS620"));
    EXPECT_FALSE(PrinterPaperCatalog::reconcile(s, ds620, ds620).pairStrips);
    EXPECT_EQ(rx1.option(Paper::postcard, false)->id, QStringLiteral("w288h432"));
    EXPECT_EQ(ds620.option(Paper::strip, false)->id, QStringLiteral("w144h432"));
}

TEST_F(CupsCatalog, DriverGeometryKeepsTheBleedForThePage)
{
    const Cups::DriverInfo rx1 = Cups::readDriver(QStringLiteral("DNP_DS-RX1"));
    ASSERT_TRUE(rx1.known);
    EXPECT_TRUE(rx1.model.contains(QStringLiteral("DSRX1"))) << rx1.model.toStdString();
    const auto postcard = std::find_if(rx1.papers.begin(), rx1.papers.end(),
                                       [](const Cups::DriverPaper &p) { return p.size.id == QLatin1String("w288h432"); });
    ASSERT_NE(postcard, rx1.papers.end());
    EXPECT_DOUBLE_EQ(postcard->size.width, 288);
    EXPECT_DOUBLE_EQ(postcard->size.height, 432);
    EXPECT_NEAR(postcard->page.width, 297.6, 0.01);
    EXPECT_NEAR(postcard->page.height, 460.8, 0.01);
    EXPECT_NEAR(postcard->printable.y(), 9.12, 0.01);
    EXPECT_FALSE(postcard->size.borderless);
    EXPECT_FALSE(postcard->isMedia);

    const Cups::DriverInfo selphy = Cups::readDriver(QStringLiteral("Canon_SELPHY_CP1300"));
    ASSERT_FALSE(selphy.papers.isEmpty());
    EXPECT_EQ(selphy.papers[0].size.id, QStringLiteral("Postcard"));
    EXPECT_NEAR(selphy.papers[0].size.width, 283.46, 0.01); // 100 × 148 mm
    EXPECT_NEAR(selphy.papers[0].page.width, 299.52, 0.01);
    EXPECT_TRUE(selphy.papers[0].size.borderless);

    const Cups::DriverInfo epson = Cups::readDriver(QStringLiteral("EPSON_L8050_Series"));
    QStringList borderless;
    for (const Cups::DriverPaper &p : epson.papers)
        if (p.size.borderless)
            borderless.append(p.size.id);
    EXPECT_EQ(borderless, QStringList{QStringLiteral("4x6.Borderless")});
}

TEST_F(CupsCatalog, PrinterWithoutPPDReadsItsIPPMedia)
{
    const QString uri = PrivateCups::ippeveURI();
    ASSERT_FALSE(uri.isEmpty());
    const Cups::DriverInfo info = Cups::readDriverAtURI(uri);
    ASSERT_TRUE(info.known);
    QList<DriverPaperSize> sizes;
    for (const Cups::DriverPaper &p : info.papers) {
        EXPECT_TRUE(p.isMedia);
        sizes.append(p.size);
    }
    const PrinterPaperCatalog catalog(PrinterFamily(info.model, QStringLiteral("IPP_Photo")), sizes);
    EXPECT_EQ(catalog.papers(), (QList<Paper>{Paper::postcard, Paper::photo13x18}));
    const std::optional<DriverPaperSize> borderless = catalog.option(Paper::postcard, true);
    ASSERT_TRUE(borderless);
    EXPECT_TRUE(borderless->borderless);
    EXPECT_TRUE(borderless->id.startsWith(QStringLiteral("na_index-4x6"))) << borderless->id.toStdString();
    const std::optional<DriverPaperSize> bordered = catalog.option(Paper::postcard, false);
    ASSERT_TRUE(bordered);
    EXPECT_FALSE(bordered->borderless);
}

TEST_F(CupsCatalog, UnknownPrinterGivesAnEmptyUncachedCatalogue)
{
    int reads = 0;
    PrinterPaperService counting(discovery, [&](const QString &printer) {
        ++reads;
        return Cups::readDriver(printer);
    });
    const PrinterPaperCatalog missing = counting.catalog(QStringLiteral("Booth_RX1HS_missing"));
    EXPECT_EQ(missing.family, PrinterFamily(PrinterFamily::dnp));
    EXPECT_TRUE(missing.sizes.isEmpty());
    counting.catalog(QStringLiteral("Booth_RX1HS_missing"));
    EXPECT_EQ(reads, 2);
    counting.catalog(QStringLiteral("DNP_DS620"));
    counting.catalog(QStringLiteral("DNP_DS620"));
    EXPECT_EQ(reads, 3);
    counting.invalidateCache();
    counting.catalog(QStringLiteral("DNP_DS620"));
    EXPECT_EQ(reads, 4);
}

TEST_F(CupsCatalog, QueuesDefaultAndStoppedQueue)
{
    PrivateCups::Queue stopped(QStringLiteral("Stopped"), PrivateCups::gutenprintPPD(QStringLiteral("ds620")));
    ASSERT_EQ(PrivateCups::run(QStringLiteral("cupsdisable"), {stopped.name()}), 0);
    const Cups::QueueListing listing = Cups::listQueues();
    ASSERT_TRUE(listing.reachable);
    QHash<QString, Cups::QueueStatus> byName;
    for (const Cups::QueueStatus &q : listing.queues)
        byName.insert(q.name, q);
    for (const char *name : {"DNP_DS-RX1", "DNP_DS620", "Canon_SELPHY_CP1300", "EPSON_L8050_Series", "IPP_Photo"}) {
        ASSERT_TRUE(byName.contains(QString::fromUtf8(name))) << name;
        EXPECT_TRUE(byName[QString::fromUtf8(name)].isOnline) << name;
    }
    EXPECT_TRUE(byName[QStringLiteral("DNP_DS-RX1")].isDefault);
    EXPECT_FALSE(byName[QStringLiteral("DNP_DS620")].isDefault);
    ASSERT_TRUE(byName.contains(stopped.name()));
    EXPECT_FALSE(byName[stopped.name()].isOnline);

    // Through the discovery: seeded "checking", then the stopped queue reads offline.
    QList<PrinterDevice> devices = discovery.snapshot();
    for (const PrinterDevice &d : devices)
        EXPECT_EQ(d.statusText, QStringLiteral("Đang kiểm tra…"));
    ASSERT_TRUE(waitUntil([&] { return !discovery.isRefreshing(); }));
    devices = discovery.snapshot();
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const PrinterDevice &d) { return d.name == stopped.name(); });
    ASSERT_NE(found, devices.end());
    EXPECT_EQ(found->statusText, QStringLiteral("Ngoại tuyến"));

    // The offline test of the guest screen.
    EventSettings s;
    s.primaryPrinter = stopped.name();
    PrintService print(worker, discovery, papers);
    EXPECT_EQ(print.offlinePrinterName(Paper::postcard, s), stopped.name());
    s.primaryPrinter = QStringLiteral("DNP_DS620");
    EXPECT_EQ(print.offlinePrinterName(Paper::postcard, s), std::nullopt);
    s.primaryPrinter = QStringLiteral("Not_A_Queue");
    EXPECT_EQ(print.offlinePrinterName(Paper::postcard, s), std::nullopt);
}

TEST_F(CupsCatalog, StoppedCupsdReadsUnread)
{
    // cupsd stops answering: the reads go to a socket where none listens.
    const QByteArray dead = QFile::encodeName(PrivateCups::folder() + QStringLiteral("/no-such.sock"));
    std::atomic<bool> down{false};
    PrinterDiscovery lost(worker, Async::systemClock(), [&] {
        if (!down)
            return Cups::listQueues();
        cupsSetServer(dead.constData());
        const Cups::QueueListing listing = Cups::listQueues();
        cupsSetServer(nullptr);
        return listing;
    });
    lost.snapshot();
    ASSERT_TRUE(waitUntil([&] { return !lost.isRefreshing(); }));
    const QList<PrinterDevice> before = lost.snapshot();
    ASSERT_GE(before.size(), 5);
    down = true;
    lost.snapshot(true);
    ASSERT_TRUE(waitUntil([&] { return !lost.isRefreshing(); }));
    const QList<PrinterDevice> after = lost.snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_FALSE(after[i].isOnline);
        EXPECT_EQ(after[i].statusText, QStringLiteral("Chưa đọc được trạng thái"));
    }
}

} // namespace
