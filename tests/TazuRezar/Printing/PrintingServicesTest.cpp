// The printing members of the store's services, filled by the printing subsystem.
#include "Printing/PrintingServices.h"

#include "Store/StoreServices.h"

#include "PrivateCups.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Goes through the installed callbacks, not the printing classes, to show that the store reaches
// working printing code. Settings and paper questions come first, then one real print and one
// refusal.
TEST(PrintingServices, FillTheStoresPrintingMembers)
{
    REQUIRE_PRIVATE_CUPS();
    PrintingSystem printing;
    StoreServices services;
    printing.install(services);
    // Every member is checked before any is called, so a forgotten one stops the test here.
    ASSERT_TRUE(services.printPhoto && services.primaryPrinter && services.printerForPaper && services.printerSupports
                && services.reconcilePapers && services.loadedPaperAllows && services.installedPrinterCount);

    EXPECT_GE(services.installedPrinterCount(), 5);
    EventSettings s;
    s.primaryPrinter = QStringLiteral("DNP_DS-RX1");
    s.stripPrinter = QStringLiteral("DNP_DS620");
    s.pairStrips = false;
    s.useSystemPrintConfig = false;
    EXPECT_EQ(services.printerForPaper(Paper::strip, s), QStringLiteral("DNP_DS620"));
    EXPECT_EQ(services.primaryPrinter(s), QStringLiteral("DNP_DS-RX1"));
    EXPECT_TRUE(services.printerSupports(QStringLiteral("DNP_DS620"), Paper::strip, false, Paper::postcard));
    EXPECT_FALSE(services.printerSupports(QStringLiteral("DNP_DS-RX1"), Paper::strip, false, Paper::postcard));
    // The DS-RX1 is passed in both printer places, and the check above shows that it does not take
    // a single strip. The fitted settings therefore switch pairing on, although it was off in s,
    // and print the pair at actual size.
    const EventSettings fitted = services.reconcilePapers(s, QStringLiteral("DNP_DS-RX1"), QStringLiteral("DNP_DS-RX1"));
    EXPECT_TRUE(fitted.pairStrips);
    EXPECT_EQ(fitted.stripPairSizing, StripPairSizing::actualSize);

    QImage image(1200, 1800, QImage::Format_RGB32);
    image.fill(Qt::gray);
    struct Outcome {
        std::optional<PrintPlan> plan;
        std::optional<QString> error;
    };
    // Turns the callback into a plain call by processing events until the completion has run. If
    // nothing arrives within 15 seconds the error reads "no answer", which matches neither
    // expectation below, so a lost completion fails the test. A second completion is reported from
    // inside the callback.
    auto printAndWait = [&](const EventSettings &settings) {
        std::optional<Outcome> outcome;
        services.printPhoto(image, Paper::postcard, 1, settings, QDir::tempPath(), false, std::nullopt,
                            [&](std::optional<PrintPlan> plan, std::optional<QString> error) {
                                EXPECT_FALSE(outcome) << "the completion ran twice";
                                outcome = Outcome{plan, error};
                            });
        QElapsedTimer timer;
        timer.start();
        while (!outcome && timer.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return outcome.value_or(Outcome{std::nullopt, QStringLiteral("no answer")});
    };
    const Outcome printed = printAndWait(s);
    EXPECT_EQ(printed.error, std::nullopt);
    // One copy was requested, and the plan names the primary printer from the settings.
    EXPECT_EQ(printed.plan, PrintPlan(QStringLiteral("DNP_DS-RX1"), 1, 1, 1));
    EventSettings missing = s;
    // Only the printer name differs from the settings that have just printed, so the refusal is
    // due to the unknown queue.
    missing.primaryPrinter = QStringLiteral("No_Such_Queue");
    const Outcome refused = printAndWait(missing);
    EXPECT_EQ(refused.plan, std::nullopt);
    EXPECT_EQ(refused.error, PrintMessages::noPrinter());
}

} // namespace
