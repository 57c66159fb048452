/*
 * Carries one picture from the app to a CUPS queue and reports each refusal as a sentence for the
 * operator. A print first settles its plan and checks the queue, loaded paper, online state and
 * sheet count; then a ticket and a canvas are built, optionally changed by the panel, and
 * submitted. The ticket holds queue, paper and options, while the canvas holds the image and its
 * placement, so a change of paper has to reach both. Steps that talk to CUPS are wrapped in a
 * deadline and run on the worker, with the coroutines awaiting them one after another. Configuring
 * the system ticket follows much the same path, but saves the settings only once a sample job has
 * been accepted.
 */
#include "Printing/Output.h"

#include "Imaging/Imaging.h"

#include "RezarCore/ModelsCore.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <future>

// Refused jobs and unusable driver pages are logged here with the technical detail; the operator
// gets only the matching sentence from PrintMessages.
Q_LOGGING_CATEGORY(printingLog, "net.tazu.rezar.printing")

// ---- Messages

QString PrintMessages::noPrinter()
{
    return QStringLiteral("Chưa tìm thấy máy in khả dụng. Kết nối máy in qua USB/Wi-Fi rồi thêm máy in trong Cài đặt "
                          "→ Máy in (hoặc tại http://localhost:631).");
}
QString PrintMessages::offline(const QString &printer)
{
    return QStringLiteral("Máy in ") + printer
           + QStringLiteral(" đang ngoại tuyến. Ảnh vẫn được lưu; bật máy hoặc kiểm tra cáp rồi in lại.");
}
QString PrintMessages::sheetsLeft(qint64 available, qint64 needed)
{
    return QStringLiteral("Chỉ còn ") + QString::number(available) + QStringLiteral(" tờ nhưng lệnh này cần ")
           + QString::number(needed) + QStringLiteral(" tờ. Nạp thêm giấy rồi thử lại.");
}
QString PrintMessages::savedTicketRefused()
{
    // Takes the place of queueRefused when the refused job was built from the saved ticket, so the
    // operator can tell which settings were in use.
    return QStringLiteral("Hệ thống chưa nhận lệnh in theo cài đặt hệ thống. Kiểm tra máy in và in lại từ Album.");
}
QString PrintMessages::queueRefused()
{
    return QStringLiteral("Hệ thống chưa nhận lệnh in. Kiểm tra hàng đợi và kết nối máy in, sau đó in lại từ Album.");
}
QString PrintMessages::unsupportedPaper(Paper paper, const QString &printer)
{
    return QStringLiteral("Khổ ") + paper.shortTitle() + QStringLiteral(" không phù hợp với ") + printer
           + QStringLiteral(". Chọn khổ được liệt kê trong phần Máy in; dải 2 × 6 cần tờ ghép tương thích.");
}
QString PrintMessages::noDriverPaper()
{
    return QStringLiteral("Driver chưa cung cấp khổ giấy này. Quét lại máy in hoặc kiểm tra driver.");
}
QString PrintMessages::driverRefused(const QString &title)
{
    return QStringLiteral("Driver không nhận khổ ") + title + QStringLiteral(". Chưa gửi lệnh in; hãy quét lại máy in.");
}
QString PrintMessages::sizeMismatch()
{
    return QStringLiteral("Khổ giấy driver trả về khác khổ đã chọn. Chưa gửi lệnh in.");
}

QString PrintMessages::notAnswering()
{
    // Shares its text with the timeout raised in bounded, so a queue that gave no answer and a
    // call that ran out of time read the same to the operator.
    return Cups::notAnsweringText();
}

// The worker, discovery and paper service are held by reference and must outlive this object. The
// panel may be null; a print that asks for the dialog then ends like a cancelled one.
PrintService::PrintService(Async::SerialQueue &worker, PrinterDiscovery &discovery, PrinterPaperService &papers,
                           PrintPanel *panel)
    : m_worker(worker), m_discovery(discovery), m_papers(papers), m_panel(panel)
{
}

// ---- Offline test

std::optional<QString> PrintService::offlinePrinterName(Paper paper, const EventSettings &settings)
{
    // The plan is made on a copy whose primary printer is already resolved, as printPhoto does, so
    // both name the same queue. One sheet is enough here because only the plan's printer is read.
    EventSettings copy = settings;
    copy.primaryPrinter = m_papers.primaryPrinter(settings);
    const PrintPlan plan(paper, 1, copy);
    if (plan.printer.isEmpty())
        return std::nullopt;
    for (const PrinterDevice &device : m_discovery.snapshot(false)) {
        if (device.name != plan.printer)
            continue;
        // A device still being checked is not reported as offline, since its isOnline says nothing
        // yet. No value therefore covers four cases: no printer, a printer online, one still being
        // checked, and one the discovery does not list.
        if (device.statusText != PrinterStatusText::checking() && !device.isOnline)
            return device.name;
        return std::nullopt;
    }
    return std::nullopt;
}

// ---- Driver paper

namespace {

// Keys that tie a ticket to one paper. configurePaper removes them all before it sets its own, so
// that a preset or saved ticket made for another size cannot leave a stale value behind.
const QStringList &epsonPaperKeys()
{
    static const QStringList keys{QStringLiteral("EPIJ_PageSize"), QStringLiteral("EPIJ_PageRegion"),
                                  QStringLiteral("EPIJ_Bdls"),     QStringLiteral("EPIJ_RmMg"),
                                  QStringLiteral("EPIJ_exmg"),     QStringLiteral("cupsBorderlessScalingFactor")};
    return keys;
}

} // namespace

// Looks the paper up by its driver id on the queue named in ticket.printer, so that field must be
// set first. The ticket is written only after the page has passed the check; on false it is left
// as it was.
bool PrintService::applyPMPaper(const QString &name, PrintTicket &ticket)
{
    const Cups::DriverInfo driver = m_papers.driver(ticket.printer);
    for (const Cups::DriverPaper &paper : driver.papers) {
        if (paper.size.id != name)
            continue;
        // A page of no size, of impossible points or far from its paper would print empty
        // or wrong while the job looked fine: the driver does not take it.
        if (!Cups::isSoundPage(paper)) {
            qCWarning(printingLog) << "driver of" << ticket.printer << "gives paper" << name << "an unusable page"
                                   << paper.page.width << paper.page.height << paper.printable;
            return false;
        }
        ticket.paperName = name;
        ticket.mediaOption = paper.isMedia;
        ticket.paperSize = paper.page;
        ticket.imageableRect = paper.printable;
        // The nominal size is kept beside the page size because the two may differ: configurePaper
        // and checkPanelChoice identify the paper by the nominal one, while the canvas is drawn to
        // the page.
        ticket.nominalSize = {paper.size.width, paper.size.height};
        return true;
    }
    return false;
}

// Works in a fixed order: check the catalogue, clear old paper keys, set the new ones, then read
// the page from the driver and compare its size. A throw can come after the ticket has been partly
// changed, so a caller must discard that ticket.
void PrintService::configurePaper(PrintTicket &ticket, const QString &printer, Paper paper, bool pairStrips,
                                  bool borderless, Paper paperSheet)
{
    const PrinterPaperCatalog catalog = m_papers.catalog(printer);
    if (!catalog.supports(paper, pairStrips, paperSheet))
        throw CoreError::message(PrintMessages::unsupportedPaper(paper, printer));
    // Paired strips are printed on the joined sheet, so the driver is asked for that sheet's size.
    // With paper strip and pairStrips on, target is paperSheet; with pairStrips off it stays
    // strip.
    const Paper target = paper == Paper::strip && pairStrips ? paperSheet : paper;
    const std::optional<DriverPaperSize> size = catalog.option(target, borderless);
    if (!size)
        throw CoreError::message(PrintMessages::noDriverPaper());

    // Must come before applyPMPaper, which reads the driver of ticket.printer.
    ticket.printer = printer;
    for (const QString &key : epsonPaperKeys())
        removePrintOption(ticket.options, key);
    ticket.paperName = size->id;
    // The ticket starts upright whatever a saved ticket said; only a panel answer can turn it
    // afterwards.
    ticket.landscape = false;

    const bool epson = catalog.family == PrinterFamily::epsonL8050;
    // The Epson driver's own paper keys, where its PPD has them.
    const QSet<QString> declared = epson ? Cups::declaredOptionNames(printer) : QSet<QString>();
    // Writes a key only if the queue's driver declares it. For other printer families the set is
    // empty, so nothing would be written.
    auto setDeclared = [&](const QString &key, const QString &value) {
        if (declared.contains(key))
            setPrintOption(ticket.options, key, value);
    };
    if (epson) {
        const QString flag = size->borderless ? QStringLiteral("1") : QStringLiteral("0");
        setDeclared(QStringLiteral("EPIJ_PageSize"), size->id);
        setDeclared(QStringLiteral("EPIJ_PageRegion"), size->id);
        setDeclared(QStringLiteral("EPIJ_Bdls"), flag);
        setDeclared(QStringLiteral("EPIJ_RmMg"), flag);
    }
    if (!applyPMPaper(size->id, ticket))
        throw CoreError::message(PrintMessages::driverRefused(catalog.title(target)));
    // The size the driver reported is compared with the wanted paper, not just the id: an id can
    // be found and still stand for another size, and the job must stop before any sheet is used.
    const DriverPaperSize applied{size->id, ticket.nominalSize.width, ticket.nominalSize.height, size->borderless};
    if (!applied.matches(target))
        throw CoreError::message(PrintMessages::sizeMismatch());
    // The scaling key stays on the ticket only for a borderless Epson paper whose driver declares
    // it; on every other path the ticket leaves without it.
    if (epson && size->borderless)
        setDeclared(QStringLiteral("cupsBorderlessScalingFactor"), QStringLiteral("1.0"));
    else
        removePrintOption(ticket.options, QStringLiteral("cupsBorderlessScalingFactor"));
}

// ---- The print job

namespace {

// A step of a print on the printing worker, within `deadline` (counted from when the step
// was asked for, so waiting behind a hung call counts too). A call that ran out of time
// fails the step with the not-answering text, whatever the step made of the missing
// answer; after the program began to quit the step ends as cancelled.
template <typename F>
auto bounded(Cups::TimePoint deadline, F fn)
{
    // The deadline is a point in time fixed by the caller, but the scope is opened when the step
    // runs, on the thread that makes the CUPS calls. A step that waited past its deadline in the
    // worker's queue therefore starts with no time left.
    return [deadline, fn = std::move(fn)]() mutable {
        const Cups::DeadlineScope scope(deadline);
        // Quitting is tested before the timeout, so a call cut short by shutdown ends as cancelled
        // and does not show the operator an error.
        auto check = [&scope] {
            if (Cups::threadLimits().stop->load())
                throw Async::Cancelled();
            if (scope.timedOut())
                throw CoreError::message(Cups::notAnsweringText());
        };
        try {
            // Checked even when the step returned normally, because a CUPS call that ran out of
            // time may come back as an ordinary empty or negative result.
            auto result = fn();
            check();
            return result;
        } catch (const CoreError &) {
            // An error raised after a timeout is often only its consequence, such as a paper that
            // seems missing because the driver was not read. The check replaces it with the
            // timeout text; otherwise the first error goes on unchanged.
            check();
            throw;
        }
    };
}

// A queue the printing system has, or the reason to stop: no such queue, or no answer.
void throwUnlessKnown(Cups::QueueState state)
{
    // No answer and no such queue get different sentences. Other states pass, a stopped queue
    // included; printPhoto deals with that one later, after the loaded-paper check.
    if (state == Cups::QueueState::unanswered)
        throw CoreError::message(PrintMessages::notAnswering());
    if (state == Cups::QueueState::missing)
        throw CoreError::message(PrintMessages::noPrinter());
}

// The device list says cupsd gave no answer.
bool unanswered(const PrinterDevice &device)
{
    return !device.isOnline && device.statusText == PrinterStatusText::unreadable();
}

} // namespace

// What the worker hands back for the page and the job: the image, already paired if needed, the
// finished ticket and the layout for the canvas.
struct PrintService::Prepared {
    // True when the ticket came from the saved system settings; it only picks the sentence shown
    // if the queue refuses the job.
    bool savedRoad = false;
    PrintTicket ticket;
    PrintLayout layout;
    QImage image;
};

// Takes one of two roads to a ticket: the saved one, or a fresh one for the plan's printer. On
// both the preset goes on first and configurePaper last, so the paper chosen for this print
// overrides what a preset or saved ticket says. Blocking, so it runs on the worker.
PrintService::Prepared PrintService::prepare(const QImage &image, Paper paper, const PrintPlan &plan,
                                             const EventSettings &settings, const QString &root, bool dialog)
{
    Prepared p;
    // With two strips per sheet the image becomes one joined sheet here, so the canvas and the
    // panel see the page as it will be printed.
    p.image = plan.stripsPerSheet == 2 ? Imaging::paired(image, settings.pairSheet, settings.stripPairSizing) : image;
    // A print through the panel never starts from the saved ticket. With the panel off, a ticket
    // that is absent or belongs to another queue falls through to the fresh road below without an
    // error.
    if (!dialog && settings.useSystemPrintConfig) {
        std::optional<PrintTicket> saved = SavedPrintTicket::readTicket(root);
        // A ticket saved for another printer is never used.
        if (saved && saved->printer == plan.printer) {
            // Options the queue does not declare are dropped before use, as the driver may have
            // changed since the ticket was saved.
            saved->options = Cups::declaredOptions(plan.printer, saved->options);
            const std::optional<SavedSystemPrintMetadata> metadata = SavedPrintTicket::readMetadata(root);
            if (!settings.selectedPrintPreset.isEmpty())
                applyPreset(settings.selectedPrintPreset, *saved, plan.printer);
            configurePaper(*saved, plan.printer, paper, settings.pairStrips, settings.borderless, settings.pairSheet);
            p.savedRoad = true;
            p.ticket = *saved;
            p.layout = metadata ? metadata->layout : PrintLayout();
            return p;
        }
    }
    p.ticket.printer = plan.printer;
    if (!settings.selectedPrintPreset.isEmpty())
        applyPreset(settings.selectedPrintPreset, p.ticket, plan.printer);
    configurePaper(p.ticket, plan.printer, paper, settings.pairStrips, settings.borderless, settings.pairSheet);
    // The fresh road also takes its layout from the saved metadata when there is any, so scaling
    // and rotation confirmed earlier apply here too.
    const std::optional<SavedSystemPrintMetadata> metadata = SavedPrintTicket::readMetadata(root);
    p.layout = metadata ? metadata->layout : PrintLayout();
    return p;
}

namespace {

// Combines three sources: page size and printable area from the ticket, inset and offset from the
// event settings, rotation and scaling from the layout. Call it only after configurePaper has
// filled the ticket's sizes.
PrintCanvas canvasFor(const QImage &image, const PrintTicket &ticket, const EventSettings &settings,
                      const PrintLayout &layout)
{
    const QSizeF size(ticket.paperSize.width, ticket.paperSize.height);
    return PrintCanvas(image, size, ticket.imageableRect, settings.printInset,
                       QPointF(settings.printOffsetX, settings.printOffsetY), layout.autoRotate, layout.scaleToFit,
                       layout.fillPaper, layout.scaleFactor, layout.copiesPerPage);
}

// The job of the ticket, without its page.
Cups::JobRequest jobWithoutPage(const PrintTicket &ticket, qint64 sheets, const QString &title)
{
    Cups::JobRequest job;
    job.queue = ticket.printer;
    job.title = title;
    // The session keys are removed from a copy, because the caller's ticket is const and may still
    // be saved or logged.
    PrintTicket clean = ticket;
    PrintService::removeEpsonSessionMetadata(clean);
    job.options = clean.options;
    // The booth's own paper, copies and scaling always win over a preset's.
    setPrintOption(job.options, clean.mediaOption ? QStringLiteral("media") : QStringLiteral("PageSize"), clean.paperName);
    // The copies option counts sheets, not pictures: the plan has already worked out how many
    // sheets the order needs.
    setPrintOption(job.options, QStringLiteral("copies"), QString::number(sheets));
    // IPP orientation values: 3 is portrait and 4 is landscape.
    setPrintOption(job.options, QStringLiteral("orientation-requested"),
                   clean.landscape ? QStringLiteral("4") : QStringLiteral("3"));
    // The canvas has already placed the picture on a page of the paper's size; a second scaling by
    // the print system would shift the borders and the operator's inset.
    setPrintOption(job.options, QStringLiteral("print-scaling"), QStringLiteral("none"));
    return job;
}

// Draws the page before returning, unlike printPhoto, which draws it on another thread. Used for
// the single sample sheet.
Cups::JobRequest jobFor(const PrintTicket &ticket, const PrintCanvas &canvas, qint64 sheets, const QString &title)
{
    Cups::JobRequest job = jobWithoutPage(ticket, sheets, title);
    job.pdf = canvas.pdf();
    return job;
}

// A panel's answer on the ticket: another queue or paper is read from the driver again.
bool applyPanelResult(PrintTicket &ticket, PrintCanvas &canvas, const PrintPanelResult &result)
{
    // Has to be worked out before the next line overwrites the ticket's printer. The new paper
    // name is left out of the ticket on purpose: on false the caller must run applyPMPaper, which
    // sets name, page and printable area together.
    const bool samePaper = result.printer == ticket.printer && result.paperName == ticket.paperName;
    ticket.printer = result.printer;
    ticket.landscape = result.landscape;
    ticket.options = result.options;
    canvas.autoRotate = result.layout.autoRotate;
    canvas.scaleToFit = result.layout.scaleToFit;
    canvas.fillPaper = result.layout.fillPaper;
    canvas.scaleFactor = result.layout.scaleFactor;
    canvas.copiesPerPage = result.layout.copiesPerPage;
    return samePaper;
}

} // namespace

// With the same queue and paper, only options and layout change and no driver is read. Otherwise
// the page is read on the worker, which may throw the timeout text. On false the caller's ticket
// is untouched, but the canvas already has the new layout flags, so the caller must stop there.
QCoro::Task<bool> PrintService::takePanelAnswer(PrintTicket &ticket, PrintCanvas &canvas, PrintPanelResult answer)
{
    PrintTicket chosen = ticket;
    if (applyPanelResult(chosen, canvas, answer)) {
        ticket = chosen;
        co_return true;
    }
    const QString name = answer.paperName;
    // The worker gets its own copy of the ticket and returns it filled in, so the two threads
    // never write to the same one.
    auto switching = m_worker.run(bounded(Cups::deadlineIn(m_jobLimit), [this, chosen, name]() mutable {
        return applyPMPaper(name, chosen) ? std::optional(chosen) : std::nullopt;
    }));
    const std::optional<PrintTicket> switched = co_await switching;
    if (!switched)
        co_return false;
    ticket = *switched;
    // Page size and printable area belong to the old paper, so the canvas is built anew; image,
    // inset, offset and the panel's layout are carried over.
    canvas = PrintCanvas(canvas.image(), QSizeF(ticket.paperSize.width, ticket.paperSize.height), ticket.imageableRect,
                         canvas.inset(), canvas.offset(), canvas.autoRotate, canvas.scaleToFit, canvas.fillPaper,
                         canvas.scaleFactor, canvas.copiesPerPage);
    co_return true;
}

QCoro::Task<void> PrintService::requireOnline(QString printer)
{
    // A queue the discovery does not list counts as online.
    QList<PrinterDevice> devices = co_await m_discovery.devices(false);
    // A list from a time cupsd did not answer is read again: it may answer now.
    if (std::any_of(devices.cbegin(), devices.cend(), unanswered))
        devices = co_await m_discovery.devices(true);
    for (const PrinterDevice &device : devices) {
        if (device.name == printer) {
            // Tested before isOnline, because a device without an answer is also marked as not
            // online and would otherwise be reported as switched off.
            if (unanswered(device))
                throw CoreError::message(PrintMessages::notAnswering());
            if (!device.isOnline)
                throw CoreError::message(PrintMessages::offline(printer));
            break;
        }
    }
}

// Repeats only the checks the panel's choice may have undone. If the plan was printer A and the
// operator picks B with the same paper, the loaded paper is compared only if B is the primary
// printer, and then B must be online.
QCoro::Task<void> PrintService::checkPanelChoice(const PrintTicket &ticket, Paper planned, QString plannedPrinter,
                                                 EventSettings settings)
{
    // The paper the panel's size is: the planned one while it still matches, else the first
    // paper of that size; a size of none of our papers is left to the operator.
    const SizeF size = ticket.nominalSize.width > 0 ? ticket.nominalSize : ticket.paperSize;
    // Built only for the size comparison, so the borderless flag is given as false whatever the
    // ticket prints.
    const DriverPaperSize chosen{ticket.paperName, size.width, size.height, false};
    std::optional<Paper> printed;
    // The planned paper is tried first because several papers may match one size, and taking the
    // first match would report a change the operator never made.
    if (chosen.matches(planned)) {
        printed = planned;
    } else {
        for (const Paper candidate : Paper::allCases()) {
            if (candidate != Paper::custom && chosen.matches(candidate)) {
                printed = candidate;
                break;
            }
        }
    }
    const QString printer = ticket.printer;
    // When no paper matched, printed is empty and never equals the planned paper, so the function
    // goes on to the checks below.
    if (printer == plannedPrinter && printed == planned)
        co_return;
    // The loaded paper is declared for the primary printer; a print there is checked against it.
    if (printed && printer == m_papers.primaryPrinter(settings)) {
        EventSettings onPrimary = settings;
        onPrimary.stripPrinter.clear();   // a strip printed here uses the primary printer
        if (const std::optional<QString> mismatch = m_papers.loadedPaperMismatchMessage(*printed, onPrimary))
            throw CoreError::message(*mismatch);
    }
    // The planned printer was already checked before the panel opened; only a new one needs
    // asking.
    if (printer != plannedPrinter)
        co_await requireOnline(printer);
}

// The numbered steps run from cheap to costly, and nothing reaches the queue before the last one.
// Every refusal is thrown; an empty result means the panel was cancelled or there is none. The
// caller may book sheets only from a returned plan.
QCoro::Task<std::optional<PrintPlan>> PrintService::printPhoto(QImage image, Paper paper, qint64 copies,
                                                               EventSettings settings, QString root, bool dialog,
                                                               std::optional<qint64> availableSheets)
{
    // 1. The plan, on the resolved primary printer.
    EventSettings resolved = settings;
    resolved.primaryPrinter = m_papers.primaryPrinter(settings);
    // plan.sheets is the number compared with the paper counter and sent as copies. With 3 sheets
    // available and 5 needed the print stops before the image is prepared; without a counter value
    // that check is skipped.
    const PrintPlan plan(paper, copies, resolved);

    // 2. The queue exists. A printing system that did not answer is told as such, not as a
    // missing printer.
    const QString printer = plan.printer;
    if (printer.isEmpty())
        throw CoreError::message(PrintMessages::noPrinter());
    // Every call into CUPS before the panel (or the hand-off) shares one deadline.
    const Cups::TimePoint deadline = Cups::deadlineIn(m_jobLimit);
    auto lookup = m_worker.run(bounded(deadline, [printer] { return Cups::queueState(printer); }));
    const Cups::QueueState state = co_await lookup;
    throwUnlessKnown(state);
    // 3. The loaded paper.
    if (const std::optional<QString> mismatch = m_papers.loadedPaperMismatchMessage(paper, settings))
        throw CoreError::message(*mismatch);
    // 4. Online: the queue's own answer of a moment ago (a queue paused since the discovery
    // last looked), then the discovery's.
    if (state == Cups::QueueState::stopped)
        throw CoreError::message(PrintMessages::offline(printer));
    co_await requireOnline(printer);
    // 5. The paper counter.
    if (availableSheets && *availableSheets < plan.sheets)
        throw CoreError::message(PrintMessages::sheetsLeft(*availableSheets, plan.sheets));

    // 6–9. The image, the settings (saved ticket or fresh) and the driver paper.
    auto preparing = m_worker.run(bounded(deadline, [this, image, paper, plan, settings, root, dialog] {
        return prepare(image, paper, plan, settings, root, dialog);
    }));
    Prepared prepared = co_await preparing;
    PrintCanvas canvas = canvasFor(prepared.image, prepared.ticket, settings, prepared.layout);

    if (dialog) {
        if (!m_panel)
            co_return std::nullopt;
        // The panel gets a pointer to the canvas, a local that lives on until the job is sent. Its
        // answer comes back separately and is applied by takePanelAnswer.
        const std::optional<PrintPanelResult> answer =
            m_panel->run({prepared.ticket.printer, prepared.ticket.paperName, prepared.ticket.options, &canvas});
        if (!answer)
            co_return std::nullopt;
        auto taking = takePanelAnswer(prepared.ticket, canvas, *answer);
        if (!co_await taking)
            throw CoreError::message(PrintMessages::queueRefused());
        co_await checkPanelChoice(prepared.ticket, paper, printer, settings);
    }

    // 10–11. The page and the hand-off.
    const QString title = QStringLiteral("TAZU REZAR • ") + paper.title();
    // Ticket and canvas go to the worker as copies, so the job is fixed at this point.
    const PrintTicket ticket = prepared.ticket;
    const qint64 sheets = plan.sheets;
    // After the panel the hand-off has a deadline of its own; without one it goes on with
    // what is left. A job that ran out of time is not accepted: nothing is booked for it.
    const Cups::TimePoint handOff = dialog ? Cups::deadlineIn(m_jobLimit) : deadline;
    auto submitting = m_worker.run(bounded(handOff, [ticket, canvas, sheets, title] {
        // The page is drawn on a thread of its own while the job is asked for on the queue,
        // so that the drawing and the requests before the upload take their time together.
        std::future<QByteArray> page = std::async(std::launch::async, [canvas] { return canvas.pdf(); });
        Cups::JobRequest job = jobWithoutPage(ticket, sheets, title);
        // The callback refers to the future in this same lambda, so Cups::submit must use it
        // before returning. It waits for the drawing if that is not finished, and may be called
        // only once, as get() empties the future. If it is never called, the future from
        // std::async still waits for its thread when it goes out of scope.
        job.document = [&page] { return page.get(); };
        return Cups::submit(job);
    }));
    const Cups::JobOutcome outcome = co_await submitting;
    if (!outcome.accepted) {
        qCWarning(printingLog) << "queue" << ticket.printer << "refused the job:" << outcome.error;
        throw CoreError::message(prepared.savedRoad ? PrintMessages::savedTicketRefused() : PrintMessages::queueRefused());
    }
    // The returned plan names the queue that really took the job, which the panel may have
    // changed; the sheet count stays as planned.
    PrintPlan result = plan;
    result.printer = ticket.printer;
    co_return result;
}

// ---- Saved system print ticket

std::optional<QString> PrintService::saveSystemPrintInfo(const PrintTicket &ticket,
                                                         const std::optional<PrintLayout> &layout,
                                                         const QString &presetName, const QString &root)
{
    // A preset named in the ticket's options outranks the event's. With presetName "Matte" and an
    // option "MyPreset" set to "Glossy", the saved name is "Glossy". The first key containing
    // "preset" in any case with a non-empty value wins.
    QString preset = presetName;
    for (const auto &[key, value] : ticket.options) {
        if (key.contains(QLatin1String("preset"), Qt::CaseInsensitive) && !value.isEmpty()) {
            preset = value;
            break;
        }
    }
    const SavedSystemPrintMetadata metadata =
        SavedPrintTicket::describe(ticket, layout, preset, QDateTime::currentDateTimeUtc());
    return SavedPrintTicket::write(root, ticket, metadata);
}

std::optional<QString> PrintService::deleteSavedSystemPrintInfo(const QString &root)
{
    return SavedPrintTicket::remove(root);
}

QCoro::Task<SystemPrintConfiguration> PrintService::configureAndSaveSystemPrint(QImage image, Paper paper,
                                                                               EventSettings settings, QString root)
{
    // Refusals here are returned with saved false and a sentence, where printPhoto throws.
    // CoreErrors from the worker steps are caught and turned into the same form.
    auto refuse = [](const QString &message) { return SystemPrintConfiguration{false, std::nullopt, message}; };
    const QString printer = m_papers.printer(paper, settings);
    if (printer.isEmpty())
        co_return refuse(QStringLiteral("Chưa tìm thấy máy in. Chọn máy trong phần Máy in trước."));
    Cups::QueueState state = Cups::QueueState::unanswered;
    try {
        // Each worker step here gets a fresh deadline, unlike printPhoto, where the steps before
        // the panel share one.
        auto lookup = m_worker.run(bounded(Cups::deadlineIn(m_jobLimit), [printer] { return Cups::queueState(printer); }));
        state = co_await lookup;
    } catch (const CoreError &e) {
        co_return refuse(e.errorDescription());
    }
    if (state == Cups::QueueState::unanswered)
        co_return refuse(PrintMessages::notAnswering());
    if (state == Cups::QueueState::missing)
        co_return refuse(QStringLiteral("Chưa tìm thấy máy in. Chọn máy trong phần Máy in trước."));
    if (const std::optional<QString> mismatch = m_papers.loadedPaperMismatchMessage(paper, settings))
        co_return refuse(*mismatch);
    QList<PrinterDevice> devices = co_await m_discovery.devices(false);
    // A list without an answer from cupsd is read once more before the operator is told anything.
    if (std::any_of(devices.cbegin(), devices.cend(), unanswered))
        devices = co_await m_discovery.devices(true);
    for (const PrinterDevice &device : devices) {
        if (device.name == printer && unanswered(device))
            co_return refuse(PrintMessages::notAnswering());
        if (device.name == printer && !device.isOnline)
            co_return refuse(QStringLiteral("Máy in ") + printer
                             + QStringLiteral(" đang ngoại tuyến. Bật máy hoặc kiểm tra kết nối trước khi cấu hình."));
        if (device.name == printer)
            break;
    }
    struct Configured {
        std::optional<PrintTicket> ticket;
        QString error;
    };
    // A paper refusal travels back in the error field. A timeout is still thrown, because bounded
    // checks the deadline after this step returns, and the catch below turns it into a refusal.
    auto configuring = m_worker.run(bounded(Cups::deadlineIn(m_jobLimit), [this, printer, paper, settings] {
        Configured c;
        PrintTicket ticket;
        ticket.printer = printer;
        if (!settings.selectedPrintPreset.isEmpty())
            applyPreset(settings.selectedPrintPreset, ticket, printer);
        try {
            configurePaper(ticket, printer, paper, settings.pairStrips, settings.borderless, settings.pairSheet);
            c.ticket = ticket;
        } catch (const CoreError &e) {
            c.error = e.errorDescription();
        }
        return c;
    }));
    std::optional<Configured> configured;
    try {
        configured = co_await configuring;
    } catch (const CoreError &e) {
        co_return refuse(e.errorDescription());
    }
    if (!configured->ticket)
        co_return refuse(configured->error);
    // The panel opens with the layout confirmed last time, or the default one if nothing was saved
    // yet.
    const std::optional<SavedSystemPrintMetadata> previous = SavedPrintTicket::readMetadata(root);
    const PrintLayout layout = previous ? previous->layout : PrintLayout();
    const QImage printImage = paper == Paper::strip && settings.pairStrips
                                  ? Imaging::paired(image, settings.pairSheet, settings.stripPairSizing)
                                  : image;
    PrintCanvas canvas = canvasFor(printImage, *configured->ticket, settings, layout);
    std::optional<PrintPanelResult> answer;
    if (m_panel)
        answer = m_panel->run({configured->ticket->printer, configured->ticket->paperName, configured->ticket->options, &canvas});
    // A missing panel and a cancelled one both end here, before any job is sent, so an earlier
    // saved ticket stays as it was.
    if (!answer)
        co_return refuse(QStringLiteral("Bạn đã hủy thao tác cài đặt in."));
    PrintTicket chosen = *configured->ticket;
    try {
        auto taking = takePanelAnswer(chosen, canvas, *answer);
        if (!co_await taking)
            co_return refuse(PrintMessages::queueRefused());
    } catch (const CoreError &e) {
        co_return refuse(e.errorDescription());
    }
    const QString title = QStringLiteral("TAZU REZAR • Cài đặt Hệ thống");
    std::optional<Cups::JobOutcome> outcome;
    try {
        // One real sheet is printed as proof: the settings are saved below only if the queue
        // accepts it.
        auto submitting = m_worker.run(bounded(Cups::deadlineIn(m_jobLimit), [chosen, canvas, title] {
            Cups::JobOutcome sent = Cups::submit(jobFor(chosen, canvas, 1, title));
            return sent;
        }));
        outcome = co_await submitting;
    } catch (const CoreError &e) {
        co_return refuse(e.errorDescription());
    }
    if (!outcome->accepted) {
        qCWarning(printingLog) << "queue" << chosen.printer << "refused the sample:" << outcome->error;
        co_return refuse(PrintMessages::queueRefused());
    }
    // Read from the canvas, not from the earlier layout, since takePanelAnswer has put the
    // operator's choices there.
    const PrintLayout confirmed{canvas.autoRotate, canvas.scaleToFit, canvas.fillPaper, canvas.scaleFactor,
                                canvas.copiesPerPage};
    if (const std::optional<QString> failure = saveSystemPrintInfo(chosen, confirmed, settings.selectedPrintPreset, root))
        co_return refuse(QStringLiteral("Chưa lưu được cài đặt in: ") + *failure);
    // The metadata is read back from disk, so the caller shows what later prints will find.
    co_return SystemPrintConfiguration{true, SavedPrintTicket::readMetadata(root),
                                       QStringLiteral("Đã lưu cài đặt in hệ thống thành công! Toàn bộ lượt in sau sẽ "
                                                      "tự động in theo cấu hình này.")};
}

QString PrintService::openInPreview(const QImage &image, Paper paper, const std::function<void(const QUrl &)> &open)
{
    // One private folder (mode 0700) for the life of the program.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tazurezar-XXXXXX"));
    // Without a folder nothing is written or opened, and the caller gets the same empty path as
    // for a failed write.
    if (!folder.isValid())
        return QString();
    QString name = paper.shortTitle();
    // Keeps spaces and the multiplication sign out of the file name: a title "2 × 6" becomes
    // "2_x_6". The name depends only on the paper, so a new test image for the same paper goes to
    // the same path.
    name.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QChar(0x00D7), QLatin1Char('x'));
    const QString path = folder.filePath(QStringLiteral("TAZU_REZAR_IN_THU_") + name + QStringLiteral(".jpg"));
    try {
        Imaging::saveJPEG(image, path);
    } catch (const std::exception &) {
        return QString();
    }
    const QUrl url = QUrl::fromLocalFile(path);
    // An empty function counts as false, which is how the default argument selects the desktop's
    // own handler. The path is returned whether or not a viewer opened.
    if (open)
        open(url);
    else
        QDesktopServices::openUrl(url);
    return path;
}
