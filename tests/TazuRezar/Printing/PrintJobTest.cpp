// Print jobs end to end on the private cupsd: the plan, the checks and their texts, the job
// handed to the queue with its attributes, the saved ticket's road and the print panel.
#include "Printing/Output.h"
#include "Printing/PrintingServices.h"

#include "PrivateCups.h"
#include "ScriptedPanel.h"
#include "support/CommaLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <sys/socket.h>
#include <sys/un.h>

namespace {

// The default 1200 × 1800 pixels have the 2:3 shape of the 288 × 432 point postcard page; the
// strip test passes 600 × 1800 instead.
QImage sample(int w = 1200, int h = 1800)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    // A new QImage has undefined pixels, so the first fill has to cover the whole picture.
    p.fillRect(0, 0, w, h, QColor(0xB6, 0x4C, 0x2F));
    p.fillRect(0, 0, w / 3, h / 3, Qt::white);
    return image;
}

// The fixture gives a test its own PrintingSystem, scripted panel and ticket folder, because gtest
// builds a new fixture object per test. Nothing cached by the discovery or the paper catalogue
// carries over from one test to the next; what is shared is the private cupsd, where the tests
// make their own queues.
class PrintJob : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test prints without a ticket
    // folder.
    void SetUp() override
    {
        REQUIRE_PRIVATE_CUPS();
        ASSERT_TRUE(root.isValid());
    }

    // Settings for a silent print on a queue with postcard paper loaded. useSystemPrintConfig is
    // off, so a saved ticket plays no part until a test switches it on. An empty queue name stands
    // for "no printer chosen".
    EventSettings settingsFor(const QString &queue)
    {
        EventSettings s;
        s.primaryPrinter = queue;
        s.defaultPaper = Paper::postcard;
        s.useSystemPrintConfig = false;
        s.maxCopies = 4;
        return s;
    }

    // Runs the print to its end and hands back its plan. A cancelled panel gives nullopt, while a
    // refusal comes out as a CoreError. With available left at nullopt no sheet count is given, so
    // the "too few sheets" refusal does not arise.
    std::optional<PrintPlan> print(const QImage &image, Paper paper, qint64 copies, const EventSettings &s,
                                   bool dialog = false, std::optional<qint64> available = std::nullopt)
    {
        return awaitTask(service.printPhoto(image, paper, copies, s, root.path(), dialog, available));
    }

    // The failure text of a print, empty when it printed.
    QString failure(const QImage &image, Paper paper, qint64 copies, const EventSettings &s,
                    std::optional<qint64> available = std::nullopt)
    {
        // Just CoreError, the booth's own refusals, is turned into text. Another kind of exception
        // passes through and fails the test.
        try {
            print(image, paper, copies, s, false, available);
        } catch (const CoreError &e) {
            return e.errorDescription();
        }
        return QString();
    }

    // The attributes of the newest job on the queue. They are read without waiting, so the job may
    // still be printing: fine for its options, but a test that looks at job-state or at the output
    // file calls waitForJobEnd first.
    QMap<QString, QString> lastJob(const QString &queue)
    {
        const int id = PrivateCups::lastJobID(queue);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method has to return a map.
        EXPECT_GT(id, 0);
        return PrivateCups::jobAttributes(id);
    }

    // Tickets are saved under this folder and print() passes the same one, which is how a saved
    // ticket is found again.
    QTemporaryDir root;
    // Declared before printing, which is given its address: members are destroyed in reverse
    // order, so the panel outlives the system that shows it.
    ScriptedPanel panel;
    PrintingSystem printing{&panel};
    // These references are bound to services inside printing, so they have to stay below it.
    PrinterPaperService &papers = printing.papers();
    PrintService &service = printing.printService();
};

TEST_F(PrintJob, SilentPostcardReachesTheDyeSubQueue)
{
    PrivateCups::Queue rx1(QStringLiteral("RX1"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    const std::optional<PrintPlan> plan = print(sample(), Paper::postcard, 2, settingsFor(rx1.name()));
    ASSERT_TRUE(plan);
    // Two postcards at one to a sheet: 2 sheets, 1 picture on each, 2 pictures in all. Compare the
    // paired strips below, where the numbers differ.
    EXPECT_EQ(*plan, PrintPlan(rx1.name(), 2, 1, 2));
    // The id is kept because the job is read twice: now for its options, and after its end for its
    // state.
    const int id = PrivateCups::lastJobID(rx1.name());
    const QMap<QString, QString> job = PrivateCups::jobAttributes(id);
    EXPECT_EQ(job.value(QStringLiteral("copies")), QStringLiteral("2"));
    EXPECT_EQ(job.value(QStringLiteral("job-name")), QStringLiteral("TAZU REZAR • ") + Paper(Paper::postcard).title());
    // The driver's own name for the paper, in points: 4 × 6 inches at 72 points to the inch is 288
    // × 432.
    EXPECT_EQ(job.value(QStringLiteral("PageSize")), QStringLiteral("w288h432"));
    // The PDF page is already made at the driver's size, so a further scaling by the printing
    // system would change the print's size.
    EXPECT_EQ(job.value(QStringLiteral("print-scaling")), QStringLiteral("none"));
    EXPECT_EQ(job.value(QStringLiteral("orientation-requested")), QStringLiteral("portrait"));
    // Without the wait the state could still read as pending or processing, and the output file
    // could be half written.
    ASSERT_TRUE(PrivateCups::waitForJobEnd(id));
    EXPECT_EQ(PrivateCups::jobAttributes(id).value(QStringLiteral("job-state")), QStringLiteral("completed"));
    EXPECT_GT(QFile(rx1.output()).size(), 1000000); // the driver's raster reached the device
    // No paper was booked here: the caller books the plan's sheets.
}

// With pairStrips on, the paper asked for (strip) and the paper in the printer (pairSheet) differ.
// The sheet decides the page size and the count; the strip still names the job.
TEST_F(PrintJob, PairedStripsPrintOnThePairSheet)
{
    PrivateCups::Queue rx1(QStringLiteral("RX1"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    EventSettings s = settingsFor(rx1.name());
    s.pairStrips = true;
    s.pairSheet = Paper::postcard;
    const std::optional<PrintPlan> plan = print(sample(600, 1800), Paper::strip, 3, s);
    ASSERT_TRUE(plan);
    // Three strips at two to a sheet round up to 2 sheets, and 2 sheets of 2 carry 4 strips, one
    // more than was asked for. The job's copies count sheets, hence 2 below and not 3.
    EXPECT_EQ(*plan, PrintPlan(rx1.name(), 2, 2, 4));
    const QMap<QString, QString> job = lastJob(rx1.name());
    EXPECT_EQ(job.value(QStringLiteral("copies")), QStringLiteral("2"));
    EXPECT_EQ(job.value(QStringLiteral("PageSize")), QStringLiteral("w288h432"));
    EXPECT_EQ(job.value(QStringLiteral("job-name")), QStringLiteral("TAZU REZAR • ") + Paper(Paper::strip).title());
}

// Prints on one queue first borderless, then with a border, to show that the second job carries
// nothing over from the first.
TEST_F(PrintJob, EpsonBorderlessChoiceAndThePageReachTheDevice)
{
    PrivateCups::Queue epson(QStringLiteral("L8050"), PrivateCups::l8050PPD());
    EventSettings s = settingsFor(epson.name());
    s.borderless = true;
    ASSERT_TRUE(print(sample(), Paper::postcard, 1, s));
    const int id = PrivateCups::lastJobID(epson.name());
    const QMap<QString, QString> job = PrivateCups::jobAttributes(id);
    // The driver is told the page under three keys, PageSize, EPIJ_PageSize and EPIJ_PageRegion,
    // and they have to agree. EPIJ_Bdls and cupsBorderlessScalingFactor go with the borderless
    // choice.
    EXPECT_EQ(job.value(QStringLiteral("PageSize")), QStringLiteral("4x6.Borderless"));
    EXPECT_EQ(job.value(QStringLiteral("EPIJ_PageSize")), QStringLiteral("4x6.Borderless"));
    EXPECT_EQ(job.value(QStringLiteral("EPIJ_PageRegion")), QStringLiteral("4x6.Borderless"));
    EXPECT_EQ(job.value(QStringLiteral("EPIJ_Bdls")), QStringLiteral("1"));
    EXPECT_EQ(job.value(QStringLiteral("EPIJ_RmMg")), QStringLiteral("1"));
    EXPECT_EQ(job.value(QStringLiteral("cupsBorderlessScalingFactor")), QStringLiteral("1.0"));
    // The device file is read next, so the job must have finished writing it.
    ASSERT_TRUE(PrivateCups::waitForJobEnd(id));
    // The L8050 test driver passes the PDF through: its page is the driver's page.
    QString info;
    ASSERT_EQ(PrivateCups::run(QStringLiteral("pdfinfo"), {epson.output()}, &info), 0) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+288 x 432 pts")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();

    s.borderless = false;
    ASSERT_TRUE(print(sample(), Paper::postcard, 1, s));
    const QMap<QString, QString> bordered = lastJob(epson.name());
    EXPECT_EQ(bordered.value(QStringLiteral("PageSize")), QStringLiteral("4x6"));
    EXPECT_EQ(bordered.value(QStringLiteral("EPIJ_Bdls")), QStringLiteral("0"));
    // A bordered job leaves the scaling key out altogether instead of sending a neutral value.
    EXPECT_FALSE(bordered.contains(QStringLiteral("cupsBorderlessScalingFactor")));
}

// Goes through the checks one after another. For each refusal the settings are arranged so that
// the earlier checks pass and the one under test is the first to fail.
TEST_F(PrintJob, TheSevenRefusals)
{
    CommaLocale comma;
    PrivateCups::Queue queue(QStringLiteral("Refusing"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    const QImage image = sample();

    // No printer of that name, or none chosen and none discovered.
    EventSettings unknown = settingsFor(QStringLiteral("No_Such_Queue"));
    // A name is chosen here but cupsd has no such queue. The next case has no name at all and
    // nothing discovered to fall back on.
    EXPECT_EQ(failure(image, Paper::postcard, 1, unknown), PrintMessages::noPrinter());
    Async::SerialQueue emptyWorker(QStringLiteral("test.printing.empty"));
    // This listing says that the printing system answered and has no queues. The failure is then a
    // missing printer and not a printing system that keeps silent.
    PrinterDiscovery none(emptyWorker, Async::systemClock(), [] { return Cups::QueueListing{true, {}}; });
    PrinterPaperService nonePapers(none);
    PrintService noneService(emptyWorker, none, nonePapers);
    EventSettings unchosen = settingsFor(QString());
    unchosen.defaultPaper = Paper::a4; // the printer check comes before the paper check
    try {
        awaitTask(noneService.printPhoto(image, Paper::postcard, 1, unchosen, root.path(), false, std::nullopt));
        ADD_FAILURE() << "printed without a printer";
    } catch (const CoreError &e) {
        // The words are written out here instead of taken from PrintMessages, so a change to the
        // wording makes the test fail.
        EXPECT_EQ(e.errorDescription(), QStringLiteral("Chưa tìm thấy máy in khả dụng. Kết nối máy in qua USB/Wi-Fi rồi "
                                                       "thêm máy in trong Cài đặt → Máy in (hoặc tại http://localhost:631)."));
    }

    // The loaded paper.
    EventSettings loaded = settingsFor(queue.name());
    // The request is for a postcard while 13 × 18 is declared as loaded. The text names the loaded
    // paper first, then the one asked for.
    loaded.defaultPaper = Paper::photo13x18;
    EXPECT_EQ(failure(image, Paper::postcard, 1, loaded),
              QStringLiteral("Máy chính đang khai báo giấy ") + Paper(Paper::photo13x18).shortTitle()
                  + QStringLiteral(", không phải ") + Paper(Paper::postcard).shortTitle()
                  + QStringLiteral(". Thay giấy và cập nhật “Giấy đang nạp máy chính” trước khi in."));

    // Too few sheets; equal counts print.
    EXPECT_EQ(failure(image, Paper::postcard, 2, settingsFor(queue.name()), 1),
              QStringLiteral("Chỉ còn 1 tờ nhưng lệnh này cần 2 tờ. Nạp thêm giấy rồi thử lại."));
    EXPECT_EQ(failure(image, Paper::postcard, 2, settingsFor(queue.name()), 2), QString());

    // A paper the driver cannot print.
    EventSettings a4 = settingsFor(queue.name());
    // A4 is declared as loaded too, so the loaded-paper check passes and the driver's list of
    // papers is what refuses.
    a4.defaultPaper = Paper::a4;
    EXPECT_EQ(failure(image, Paper::a4, 1, a4),
              QStringLiteral("Khổ ") + Paper(Paper::a4).shortTitle() + QStringLiteral(" không phù hợp với ") + queue.name()
                  + QStringLiteral(". Chọn khổ được liệt kê trong phần Máy in; dải 2 × 6 cần tờ ghép tương thích."));

    // The queue refuses the job: on fresh settings, and on the saved ticket.
    ASSERT_EQ(PrivateCups::run(QStringLiteral("cupsreject"), {queue.name()}), 0);
    // cupsreject leaves the queue running and just stops it from taking new jobs. The offline
    // check therefore passes, and the refusal comes from the hand-off itself.
    EXPECT_EQ(failure(image, Paper::postcard, 1, settingsFor(queue.name())),
              QStringLiteral("Hệ thống chưa nhận lệnh in. Kiểm tra hàng đợi và kết nối máy in, sau đó in lại từ Album."));
    // A ticket for this very queue, so that the print takes the saved ticket's road, which has a
    // failure text of its own.
    PrintTicket ticket;
    ticket.printer = queue.name();
    ticket.paperName = QStringLiteral("w288h432");
    // The driver's page for w288h432, which is larger than its name says: 297.6 × 460.8 points and
    // not 288 × 432.
    ticket.paperSize = {297.6, 460.8};
    ASSERT_FALSE(PrintService::saveSystemPrintInfo(ticket, std::nullopt, QString(), root.path()));
    EventSettings onTicket = settingsFor(queue.name());
    onTicket.useSystemPrintConfig = true;
    EXPECT_EQ(failure(image, Paper::postcard, 1, onTicket),
              QStringLiteral("Hệ thống chưa nhận lệnh in theo cài đặt hệ thống. Kiểm tra máy in và in lại từ Album."));

    // Stopped: offline, checked before the job is handed over (a discovery that has not read
    // the queues yet refreshes before the check).
    ASSERT_EQ(PrivateCups::run(QStringLiteral("cupsdisable"), {queue.name()}), 0);
    Async::SerialQueue freshWorker(QStringLiteral("test.printing.fresh"));
    // No listing function is passed, so this discovery reads the real queues. The fixture's own
    // discovery has been used by the prints above and may still hold the queue as ready.
    PrinterDiscovery fresh(freshWorker, Async::systemClock());
    PrinterPaperService freshPapers(fresh);
    PrintService freshService(freshWorker, fresh, freshPapers);
    try {
        awaitTask(freshService.printPhoto(image, Paper::postcard, 1, settingsFor(queue.name()), root.path(), false,
                                          std::nullopt));
        ADD_FAILURE() << "printed on a stopped queue";
    } catch (const CoreError &e) {
        // The queue still rejects jobs since the cupsreject above, so a hand-off would have given
        // the other text. The offline text shows that this check comes first.
        EXPECT_EQ(e.errorDescription(),
                  QStringLiteral("Máy in ") + queue.name()
                      + QStringLiteral(" đang ngoại tuyến. Ảnh vẫn được lưu; bật máy hoặc kiểm tra cáp rồi in lại."));
    }
}

// Breaks every connection of this process to the private cupsd, as a cupsd that dropped
// its idle connections would: a request on one is sent, and its answer never comes (libcups
// opens such a connection again by itself only when the sending fails). Returns how many.
int breakConnectionsToCupsd()
{
    // The private cupsd is reached over a local socket, and CUPS_SERVER holds that socket's path,
    // which is compared with each connection's peer below.
    const QByteArray server = qgetenv("CUPS_SERVER");
    int broken = 0;
    // Linux lists the process's open descriptors here, with the descriptor number as the entry's
    // name. QDir::System is needed because sockets are not regular files.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &entry : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const int fd = entry.toInt();
        // Zeroed first, so that sun_path ends in a null byte even where the kernel fills in just
        // part of it.
        sockaddr_un peer{};
        socklen_t length = sizeof peer;
        // getpeername fails on files, pipes and unconnected sockets, and the family test drops
        // network connections. Both are passed over.
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
            continue;
        // Just the reading side is shut, so a send still succeeds. The descriptor stays open
        // because libcups still owns it: if it were closed, its number could be given to another
        // file.
        if (server == QByteArray(peer.sun_path) && ::shutdown(fd, SHUT_RD) == 0)
            ++broken;
    }
    // Zero means that no connection was being kept, in which case a test of broken connections
    // would show nothing; the caller therefore asserts on it.
    return broken;
}

// What the print asks of the queue before anything is sent: the printing system's answer
// told apart (no such queue, no answer, stopped, ready), and a kept connection that broke
// since the last print opened afresh instead of taken for a missing printer.
TEST_F(PrintJob, TheQueuesAnswerIsToldApartAndABrokenConnectionIsOpenedAfresh)
{
    PrivateCups::Queue queue(QStringLiteral("Answer"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    const QImage image = sample();
    // This first print makes the worker open the connection that is broken below, and it gives the
    // discovery a list in which the queue is ready.
    ASSERT_EQ(failure(image, Paper::postcard, 1, settingsFor(queue.name())), QString());

    // The worker's kept connection broke: the next print goes through all the same.
    const int before = PrivateCups::lastJobID(queue.name());
    ASSERT_GT(breakConnectionsToCupsd(), 0);
    EXPECT_EQ(failure(image, Paper::postcard, 1, settingsFor(queue.name())), QString());
    // A higher id shows that a new job reached cupsd after the break, and not just that no error
    // was reported.
    EXPECT_GT(PrivateCups::lastJobID(queue.name()), before);

    // Paused a moment after the last print, while the discovery's list still says ready:
    // refused before anything is handed over.
    const int beforePause = PrivateCups::lastJobID(queue.name());
    ASSERT_EQ(PrivateCups::run(QStringLiteral("cupsdisable"), {queue.name()}), 0);
    EXPECT_EQ(failure(image, Paper::postcard, 1, settingsFor(queue.name())), PrintMessages::offline(queue.name()));
    // An unchanged id means that no job was even created, not that one was created and then
    // cancelled.
    EXPECT_EQ(PrivateCups::lastJobID(queue.name()), beforePause);
    // The queue has to run again for the "ready" case at the end of this test.
    ASSERT_EQ(PrivateCups::run(QStringLiteral("cupsenable"), {queue.name()}), 0);

    // No printing system at all: not answering, not "no printer".
    Async::SerialQueue worker(QStringLiteral("test.printing.nocupsd"));
    // libcups keeps the server name per thread, so it is set from the worker's own thread. The
    // test's thread keeps talking to the private cupsd, which the queueState checks below rely on.
    worker.post([] { cupsSetServer("/nonexistent/cups.sock"); });
    // The discovery claims that the printing system answers, so the silence can be noticed by the
    // print's own question to the queue and nowhere earlier.
    PrinterDiscovery discovery(worker, Async::systemClock(), [] { return Cups::QueueListing{true, {}}; });
    PrinterPaperService somewherePapers(discovery);
    PrintService nowhere(worker, discovery, somewherePapers);
    try {
        awaitTask(nowhere.printPhoto(image, Paper::postcard, 1, settingsFor(queue.name()), root.path(), false,
                                     std::nullopt));
        ADD_FAILURE() << "printed without a printing system";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.errorDescription(), PrintMessages::notAnswering());
    }

    // Asks for the state directly, without a print around it. An empty name counts as missing, the
    // same as an unknown one.
    struct Case {
        const char *name;
        QString queue;
        Cups::QueueState state;
    } cases[] = {
        {"ready", queue.name(), Cups::QueueState::ready},
        {"no such queue", QStringLiteral("No_Such_Queue"), Cups::QueueState::missing},
        {"no name", QString(), Cups::QueueState::missing},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Cups::queueState(c.queue), c.state) << c.name;
}

// A discovery's list can lag behind cupsd. A named queue that is absent from the list is therefore
// not refused as offline: the print goes ahead and cupsd's own answer decides.
TEST_F(PrintJob, QueueMissingFromTheDiscoveryCountsAsOnline)
{
    PrivateCups::Queue queue(QStringLiteral("Unlisted"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    Async::SerialQueue otherWorker(QStringLiteral("test.printing.unlisted"));
    // Lists nothing although the queue exists on the private cupsd.
    PrinterDiscovery blind(otherWorker, Async::systemClock(), [] { return Cups::QueueListing{true, {}}; });
    PrinterPaperService blindPapers(blind);
    PrintService blindService(otherWorker, blind, blindPapers);
    const std::optional<PrintPlan> plan = awaitTask(
        blindService.printPhoto(sample(), Paper::postcard, 1, settingsFor(queue.name()), root.path(), false, std::nullopt));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->printer, queue.name());
}

// Both queues use the same driver, so the ticket's options would be valid on either. The printer
// name in the ticket is what keeps them off the second queue.
TEST_F(PrintJob, SavedTicketIsUsedOnlyForItsOwnQueue)
{
    PrivateCups::Queue a(QStringLiteral("TicketA"), PrivateCups::l8050PPD());
    PrivateCups::Queue b(QStringLiteral("TicketB"), PrivateCups::l8050PPD());
    PrintTicket ticket;
    ticket.printer = a.name();
    ticket.paperName = QStringLiteral("4x6");
    ticket.paperSize = {288, 432};
    // Three options with different fates: EPIJ_Qual is declared by the driver and reaches the job,
    // EPIJ_Gone is not declared and is dropped, and EPIJClientInfo is left out as well.
    ticket.options = {{QStringLiteral("EPIJ_Qual"), QStringLiteral("2")},
                      {QStringLiteral("EPIJ_Gone"), QStringLiteral("1")}, // the queue no longer declares it
                      {QStringLiteral("EPIJClientInfo"), QStringLiteral("session")}};
    // A false result means that the ticket was saved.
    ASSERT_FALSE(PrintService::saveSystemPrintInfo(ticket, std::nullopt, QString(), root.path()));

    EventSettings onA = settingsFor(a.name());
    onA.useSystemPrintConfig = true;
    ASSERT_TRUE(print(sample(), Paper::postcard, 1, onA));
    const QMap<QString, QString> jobA = lastJob(a.name());
    EXPECT_EQ(jobA.value(QStringLiteral("EPIJ_Qual")), QStringLiteral("2"));
    EXPECT_FALSE(jobA.contains(QStringLiteral("EPIJ_Gone")));
    EXPECT_FALSE(jobA.contains(QStringLiteral("EPIJClientInfo")));
    EXPECT_EQ(jobA.value(QStringLiteral("PageSize")), QStringLiteral("4x6.Borderless")); // the event's own paper choice

    EventSettings onB = settingsFor(b.name());
    onB.useSystemPrintConfig = true;
    // The ticket is for the other queue, yet this is no failure: the print goes ahead on fresh
    // settings.
    ASSERT_TRUE(print(sample(), Paper::postcard, 1, onB));
    const QMap<QString, QString> jobB = lastJob(b.name());
    EXPECT_FALSE(jobB.contains(QStringLiteral("EPIJ_Qual")));
    EXPECT_EQ(jobB.value(QStringLiteral("job-name")), QStringLiteral("TAZU REZAR • ") + Paper(Paper::postcard).title());
}

TEST_F(PrintJob, PrintPanelCancelAndConfirm)
{
    PrivateCups::Queue queue(QStringLiteral("Panel"), PrivateCups::l8050PPD());
    // The saved layout is the panel's starting point, even though the ticket itself is not used with a panel.
    PrintTicket ticket;
    ticket.printer = queue.name();
    ticket.paperName = QStringLiteral("4x6");
    ticket.paperSize = {288, 432};
    ticket.options = {{QStringLiteral("EPIJ_Qual"), QStringLiteral("2")}};
    ASSERT_FALSE(PrintService::saveSystemPrintInfo(ticket, PrintLayout{false, true, false, 100, 2}, QString(), root.path()));
    EventSettings s = settingsFor(queue.name());
    // Without a panel this would send the ticket's options. The end of the test shows that with a
    // panel it does not.
    s.useSystemPrintConfig = true;

    panel.cancel = true;
    const int before = PrivateCups::lastJobID(queue.name());
    // A cancel is no error: the call ends normally without a plan, so the caller has nothing to
    // book.
    EXPECT_EQ(print(sample(), Paper::postcard, 1, s, true), std::nullopt);
    EXPECT_EQ(panel.shown, 1);
    EXPECT_EQ(PrivateCups::lastJobID(queue.name()), before); // nothing was sent
    EXPECT_EQ(panel.shownLayout, (PrintLayout{false, true, false, 100, 2}));
    EXPECT_EQ(panel.lastRequest.printer, queue.name());
    // The ticket says 4x6, but the panel is opened on 4x6.Borderless, the paper worked out from
    // the event's settings.
    EXPECT_EQ(panel.lastRequest.paperName, QStringLiteral("4x6.Borderless"));

    panel.cancel = false;
    // Stands for an option the user picks in the panel; it has to reach the job beside the planned
    // ones.
    panel.extraOptions = {{QStringLiteral("MediaType"), QStringLiteral("36")}};
    const std::optional<PrintPlan> plan = print(sample(), Paper::postcard, 1, s, true);
    ASSERT_TRUE(plan);
    const QMap<QString, QString> job = lastJob(queue.name());
    EXPECT_EQ(job.value(QStringLiteral("MediaType")), QStringLiteral("36"));
    // The saved quality is absent, so what the job carries comes from the plan and the panel and
    // not from the saved ticket.
    EXPECT_FALSE(job.contains(QStringLiteral("EPIJ_Qual")));
}

// A printer or paper chosen in the panel meets the same loaded-paper and offline checks as
// the plan's own printer.
TEST_F(PrintJob, ThePanelsChoiceIsCheckedLikeThePlan)
{
    PrivateCups::Queue primary(QStringLiteral("PanelMain"), PrivateCups::l8050PPD());
    PrivateCups::Queue stopped(QStringLiteral("PanelStopped"), PrivateCups::l8050PPD());
    // Stopped before the system below is made, so that the first list its discovery reads already
    // shows this queue as offline.
    ASSERT_EQ(PrivateCups::run(QStringLiteral("cupsdisable"), {stopped.name()}), 0);
    ScriptedPanel chooser;
    PrintingSystem fresh{&chooser};
    const EventSettings s = settingsFor(primary.name());   // postcard loaded
    // An empty printer or paper leaves the panel's request as planned. An empty failure means that
    // the print has to succeed.
    struct Case {
        const char *name;
        QString printer;
        QString paper;
        QString failure;   // empty: it prints
    };
    const QList<Case> cases = {
        {"as planned", {}, {}, {}},
        {"an offline printer", stopped.name(), {}, PrintMessages::offline(stopped.name())},
        {"a paper that is not loaded", {}, QStringLiteral("A4"),
         QStringLiteral("Máy chính đang khai báo giấy ") + Paper(Paper::postcard).shortTitle()
             + QStringLiteral(", không phải ") + Paper(Paper::a4).shortTitle()
             + QStringLiteral(". Thay giấy và cập nhật “Giấy đang nạp máy chính” trước khi in.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chooser.choosePrinter = c.printer;
        chooser.choosePaper = c.paper;
        // Taken anew in each round, because the first case does print and so raises the queue's
        // last id.
        const int before = PrivateCups::lastJobID(primary.name());
        QString failure;
        try {
            // On a refusal the exception leaves before EXPECT_TRUE can judge anything, and the
            // catch below keeps the text.
            EXPECT_TRUE(awaitTask(fresh.printService().printPhoto(sample(), Paper::postcard, 1, s, root.path(), true,
                                                                  std::nullopt)));
        } catch (const CoreError &e) {
            failure = e.errorDescription();
        }
        EXPECT_EQ(failure, c.failure);
        if (!c.failure.isEmpty())
            EXPECT_EQ(PrivateCups::lastJobID(primary.name()), before);   // nothing was sent
    }
}

// Calls configurePaper directly, with printer names for which this test makes no queue; nothing is
// sent. One ticket is used throughout, so each call also has to replace the paper that the call
// before it left behind.
TEST_F(PrintJob, ConfigurePaperChoosesTheDriverPaper)
{
    PrintTicket ticket;
    // Paired strips take the pair sheet's paper; a single strip the strip's own.
    service.configurePaper(ticket, QStringLiteral("DNP_DS620"), Paper::strip, true, false, Paper::postcard);
    EXPECT_EQ(ticket.paperName, QStringLiteral("w288h432"));
    EXPECT_NEAR(ticket.paperSize.width, 297.6, 0.01);
    // The unprintable edge is the same at both ends: the area runs from 9.12 to 451.68, and 460.8
    // − 451.68 is 9.12 again. At the sides there is none, as the area is as wide as the page.
    EXPECT_NEAR(ticket.imageableRect.top(), 9.12, 0.01);
    EXPECT_NEAR(ticket.imageableRect.bottom(), 451.68, 0.01);
    EXPECT_NEAR(ticket.imageableRect.width(), 297.6, 0.01);
    service.configurePaper(ticket, QStringLiteral("DNP_DS620"), Paper::strip, false, false, Paper::postcard);
    // With pairing off the pair sheet passed along is ignored, and the strip gets its own 2 × 6
    // inch paper, 144 × 432 points.
    EXPECT_EQ(ticket.paperName, QStringLiteral("w144h432"));
    // Epson keys never survive on another family, even from a saved ticket.
    ticket.options = {{QStringLiteral("EPIJ_Bdls"), QStringLiteral("1")}, {QStringLiteral("EPIJ_exmg"), QStringLiteral("1")},
                      {QStringLiteral("cupsBorderlessScalingFactor"), QStringLiteral("1.0")},
                      {QStringLiteral("StpLaminate"), QStringLiteral("Glossy")}};
    // Borderless is asked for here, and still no Epson key may be written for this printer.
    service.configurePaper(ticket, QStringLiteral("Canon_SELPHY_CP1300"), Paper::postcard100x148, false, true, Paper::postcard);
    EXPECT_EQ(ticket.paperName, QStringLiteral("Postcard"));
    // Compared as a whole, so an option that was added would fail the test just like an Epson key
    // that stayed. The laminate option is not Epson's and is kept.
    EXPECT_EQ(ticket.options, (PrintOptions{{QStringLiteral("StpLaminate"), QStringLiteral("Glossy")}}));
    EXPECT_FALSE(ticket.landscape);
    // The strip on a SELPHY: not printable.
    EXPECT_THROW(service.configurePaper(ticket, QStringLiteral("Canon_SELPHY_CP1300"), Paper::strip, false, false,
                                        Paper::postcard),
                 CoreError);
}

TEST_F(PrintJob, DriverThatChangedUnderTheCatalogueIsRefused)
{
    CommaLocale comma;
    // "Booth4x6" is matched on its PaperDimension (its name says nothing about its size).
    const QString original = PrivateCups::editedL8050PPD("4x6.Borderless", "Booth4x6");
    PrivateCups::Queue queue(QStringLiteral("Changing"), original);
    // A catalogue that cannot see the driver file change (no identity: a queue of another
    // server) keeps its cached sizes; the job's own check catches the change.
    PrinterPaperService papers(printing.discovery(), Cups::readDriver, [](const QString &) { return QString(); });
    // This service and its catalogue hide the fixture's members of the same names, so the calls
    // below go through the catalogue that does not notice a new driver file.
    PrintService service(printing.worker(), printing.discovery(), papers);
    PrintTicket ticket;
    // The first call succeeds and fills the cache with Booth4x6 at 288 × 432, which the later
    // calls still match.
    service.configurePaper(ticket, queue.name(), Paper::postcard, false, true, Paper::postcard);
    EXPECT_EQ(ticket.paperName, QStringLiteral("Booth4x6"));
    // Read while the driver still has this paper; the last refusal below is expected to name it.
    const QString title = papers.catalog(queue.name()).title(Paper::postcard);

    // The driver now gives that name another size: the catalogue (cached) still matches it.
    QByteArray renamed = "Booth4x6/4 x 6 in (Borderless): \"<</PageSize[288 432]/ImagingBBox null>>setpagedevice\"";
    // Writes a copy of the driver in which one line differs: Booth4x6 keeps its name but becomes
    // 595 × 842 points, the size of A4.
    const QString substituted = [&] {
        QFile in(original);
        in.open(QIODevice::ReadOnly);
        QByteArray text = in.readAll();
        text.replace("*PaperDimension Booth4x6/4 x 6 in (Borderless): \"288 432\"",
                     "*PaperDimension Booth4x6/4 x 6 in (Borderless): \"595 842\"");
        const QString path = original + QStringLiteral(".big.ppd");
        // The file is closed when the lambda returns, so its text is on disk before lpadmin reads
        // it.
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(text);
        return path;
    }();
    // lpadmin on an existing queue swaps its driver in place, so the printer name that the cache
    // goes by stays the same.
    ASSERT_EQ(PrivateCups::run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue.name(), QStringLiteral("-P"), substituted}), 0);
    try {
        service.configurePaper(ticket, queue.name(), Paper::postcard, false, true, Paper::postcard);
        ADD_FAILURE() << "a substituted size was accepted";
    } catch (const CoreError &e) {
        // The cached size and the size the driver now gives for the same name disagree, and the
        // job is stopped before anything is sent.
        EXPECT_EQ(e.errorDescription(), QStringLiteral("Khổ giấy driver trả về khác khổ đã chọn. Chưa gửi lệnh in."));
    }
    // The driver no longer lists the name at all.
    ASSERT_EQ(PrivateCups::run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue.name(), QStringLiteral("-P"),
                                                          PrivateCups::l8050PPD()}),
              0);
    try {
        service.configurePaper(ticket, queue.name(), Paper::postcard, false, true, Paper::postcard);
        ADD_FAILURE() << "a size the driver does not list was accepted";
    } catch (const CoreError &e) {
        // The plain test driver has no Booth4x6. This is a different refusal from the one above:
        // the name itself is unknown, so there is no size to compare.
        EXPECT_EQ(e.errorDescription(),
                  QStringLiteral("Driver không nhận khổ ") + title + QStringLiteral(". Chưa gửi lệnh in; hãy quét lại máy in."));
    }
    // 4 × 25.4 is 101.6 and 6 × 25.4 is 152.4. The title is worked out from the dimension and has
    // a decimal point although CommaLocale is in force.
    EXPECT_TRUE(title.contains(QStringLiteral("101.6 × 152.4 mm"))) << title.toStdString();
}

TEST_F(PrintJob, AQueueMadeAgainWithAnotherDriverIsReadAfresh)
{
    // A dye-sub queue, printed on (its catalogue is cached), removed and made again under the
    // same name on the Epson driver: the next print uses the Epson's paper, without a rescan.
    const QString name = QStringLiteral("Remade_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // The queue prints into this file, so no real device is needed.
    const QString output = PrivateCups::folder() + QStringLiteral("/out/") + name + QStringLiteral(".out");
    // Makes the queue by hand, because it has to be removed and made again under the same name
    // halfway through the test. The -E after -p enables the queue and lets it accept jobs.
    auto add = [&](const QString &ppd) {
        return PrivateCups::run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"),
                                                           QStringLiteral("-v"), QStringLiteral("file://") + output,
                                                           QStringLiteral("-P"), ppd});
    };
    ASSERT_EQ(add(PrivateCups::gutenprintPPD(QStringLiteral("dsrx1"))), 0);
    // Besides printing, this puts the dye-sub driver's papers into the catalogue under this name,
    // which is what could go stale.
    ASSERT_TRUE(print(sample(), Paper::postcard, 1, settingsFor(name)));
    EXPECT_EQ(lastJob(name).value(QStringLiteral("PageSize")), QStringLiteral("w288h432"));
    ASSERT_EQ(PrivateCups::run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}), 0);
    ASSERT_EQ(add(PrivateCups::l8050PPD()), 0);
    // An old catalogue would ask the Epson driver for w288h432, a name from the other driver. An
    // empty failure shows that the new driver was read.
    EXPECT_EQ(failure(sample(), Paper::postcard, 1, settingsFor(name)), QString());
    // Just the start is compared, so that both 4x6 and 4x6.Borderless pass: the point is whose
    // paper it is, not its border.
    EXPECT_TRUE(lastJob(name).value(QStringLiteral("PageSize")).startsWith(QStringLiteral("4x6")));
    PrivateCups::run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
}

// Puts one unusable value at a time into the driver's 4x6 entry. Both roads have to refuse it:
// configurePaper called directly, and a whole print.
TEST_F(PrintJob, AnUnusableDriverPageIsRefused)
{
    CommaLocale comma;
    // One replacement in the driver file: the text to find and the text to put in its place.
    struct Case {
        const char *name;
        QByteArray from, to;
    };
    // These have to match the driver file letter for letter, since they are what the edit searches
    // for.
    const QByteArray dimension = "*PaperDimension 4x6/4 x 6 in: \"288 432\"";
    const QByteArray area = "*ImageableArea 4x6/4 x 6 in: \"8.5 8.5 279.5 423.5\"";
    auto paperDimension = [](const char *value) { return "*PaperDimension 4x6/4 x 6 in: \"" + QByteArray(value) + '"'; };
    auto imageableArea = [](const char *value) { return "*ImageableArea 4x6/4 x 6 in: \"" + QByteArray(value) + '"'; };
    // 1e999 is beyond the range of a double and so stands for infinity. 2880 × 4320 is ten times
    // the real page, and 200 × 300 is positive and finite but smaller than 288 × 432. The last
    // three leave the page alone and spoil its imageable area: no width or height, corners
    // swapped, or larger than the page.
    const Case cases[] = {
        {"0 × 0", dimension, paperDimension("0 0")},
        {"negative", dimension, paperDimension("-288 -432")},
        {"infinite", dimension, paperDimension("1e999 1e999")},
        {"far from its paper", dimension, paperDimension("2880 4320")},
        {"smaller than its paper", dimension, paperDimension("200 300")},
        {"empty imageable area", area, imageableArea("8.5 8.5 8.5 8.5")},
        {"inverted imageable area", area, imageableArea("279.5 423.5 8.5 8.5")},
        {"imageable area off the page", area, imageableArea("0 0 600 900")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new queue for each round, so a round starts without jobs and without a cached
        // catalogue from the round before.
        PrivateCups::Queue queue(QStringLiteral("Page"), PrivateCups::editedL8050PPD(c.from, c.to));
        PrintTicket ticket;
        try {
            // Borderless is false, which selects the plain 4x6 entry, the one that was edited.
            service.configurePaper(ticket, queue.name(), Paper::postcard, false, false, Paper::postcard);
            ADD_FAILURE() << "the page was accepted: " << ticket.paperSize.width << " × " << ticket.paperSize.height;
        } catch (const CoreError &e) {
            EXPECT_EQ(e.errorDescription(), PrintMessages::driverRefused(papers.catalog(queue.name()).title(Paper::postcard)));
        }
        // Nor is anything printed or booked.
        EventSettings bordered = settingsFor(queue.name());
        // Has to be switched off by hand: with settingsFor alone the paper would be
        // 4x6.Borderless, as the panel test shows, and the edited entry would not be used.
        bordered.borderless = false;
        EXPECT_NE(failure(sample(), Paper::postcard, 1, bordered), QString());
        // Zero stands for a queue that has had no job at all.
        EXPECT_EQ(PrivateCups::lastJobID(queue.name()), 0);
    }
}

TEST_F(PrintJob, TheJobsPageFollowsTheDriverFile)
{
    CommaLocale comma;
    // The driver is read once while its file stays the same: its catalogue and every job's
    // page come from that read; a new driver file is read afresh, page and all.
    int reads = 0;
    // Wraps the real reader and counts its calls. Unlike the catalogue in the driver-change test
    // above, no identity function is passed, so this one does notice a new driver file.
    PrinterPaperService counted(printing.discovery(), [&](const QString &printer) {
        ++reads;
        return Cups::readDriver(printer);
    });
    PrintService counting(printing.worker(), printing.discovery(), counted);
    PrivateCups::Queue queue(QStringLiteral("Follow"), PrivateCups::l8050PPD());
    PrintTicket ticket;
    for (int job = 0; job < 3; ++job)
        counting.configurePaper(ticket, queue.name(), Paper::postcard, false, false, Paper::postcard);
    // Three pages from one read: the first call reads the driver, the other two use what it found.
    EXPECT_EQ(reads, 1);
    // The driver file gives the area as left, bottom, right, top, and the ticket as a corner with
    // a width and height: 279.5 − 8.5 = 271 and 423.5 − 8.5 = 415.
    EXPECT_EQ(ticket.imageableRect, QRectF(8.5, 8.5, 271, 415));

    // Just the imageable area changes, not the page size, so the new margins can have come from
    // nothing but a fresh read.
    const QString narrower = PrivateCups::editedL8050PPD("*ImageableArea 4x6/4 x 6 in: \"8.5 8.5 279.5 423.5\"",
                                                         "*ImageableArea 4x6/4 x 6 in: \"12 14 276 418\"");
    ASSERT_EQ(PrivateCups::run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue.name(), QStringLiteral("-P"), narrower}), 0);
    counting.configurePaper(ticket, queue.name(), Paper::postcard, false, false, Paper::postcard);
    EXPECT_EQ(reads, 2);
    // 276 − 12 = 264 and 418 − 14 = 404. The old 271 × 415 here would mean that the page came from
    // the cache.
    EXPECT_EQ(ticket.imageableRect, QRectF(12, 14, 264, 404));
}

// Submits straight through Cups::submit on the printing worker, with a document that fails while
// it is being made. The job must not be left open on the queue.
TEST_F(PrintJob, APageThatCannotBeMadeLeavesNoJobBehind)
{
    PrivateCups::Queue queue(QStringLiteral("NoPage"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    Cups::JobOutcome outcome;
    printing.worker().post([&] {
        Cups::JobRequest request{queue.name(), QStringLiteral("TAZU REZAR • no page"),
                                 {{QStringLiteral("PageSize"), QStringLiteral("w288h432")}}, QByteArray()};
        // The document may be a function as well as plain bytes. This one throws as it would if
        // memory ran out while the page was drawn.
        request.document = []() -> QByteArray { throw std::bad_alloc(); };
        outcome = Cups::submit(request);
    });
    // Waits for the posted work, which writes to outcome by reference; the result may not be read
    // before this.
    printing.worker().drain();
    EXPECT_FALSE(outcome.accepted);
    // The outcome reports no id although cupsd did create a job, as the check below finds, so a
    // caller has no half-made job to follow.
    EXPECT_EQ(outcome.jobID, 0);
    // The job asked for before the page was ready is cancelled, not left waiting for a
    // document.
    const int id = PrivateCups::lastJobID(queue.name());
    ASSERT_GT(id, 0);
    // "canceled" is the spelling of the printing standard for this final state.
    EXPECT_EQ(PrivateCups::jobAttributes(id).value(QStringLiteral("job-state")), QStringLiteral("canceled"));
}

} // namespace
