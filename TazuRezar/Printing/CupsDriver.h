#pragma once
// The booth's few calls into CUPS, each a blocking call of libcups: run them on the
// printing worker, never on the GUI thread (except the one seeding read of the queue
// names, a local call of a few milliseconds).
//
// Sizes: a driver's paper size is matched at its nominal measure (the numbers of a
// "w<W>h<H>" name, else the PWG size of a standard name, else its PaperDimension), because
// dye-sub drivers state their page with the print bleed. The PDF page of a job is the
// size's real page (PaperDimension) with its printable rectangle (ImageableArea).

#include "RezarCore/ModelsPaper.h"
#include "RezarCore/PrinterPaperCatalog.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using PrintOptions = QList<QPair<QString, QString>>;

// Sets `name` to `value`, replacing an earlier value (cupsAddOption).
void setPrintOption(PrintOptions &options, const QString &name, const QString &value);
void removePrintOption(PrintOptions &options, const QString &name);
std::optional<QString> printOption(const PrintOptions &options, const QString &name);

namespace Cups {

// ---- Deadlines
// Every call below talks to cupsd over a connection of its own that gives up at a deadline:
// the sooner of the calling thread's per-request limit and the deadline of an enclosing
// DeadlineScope. A stopped or hung cupsd therefore costs a call at most that long, and the
// call fails as if cupsd had not answered (its scope records the time-out).
using TimePoint = std::chrono::steady_clock::time_point;

struct Limits {
    std::chrono::milliseconds request{15000};   // one call of a read (queues, driver, presets)
    std::chrono::milliseconds job{30000};       // a print: its checks, driver reads and page upload
    // Set when the program quits: every call of the thread ends at once, and so does any
    // later one.
    std::shared_ptr<std::atomic_bool> stop = std::make_shared<std::atomic_bool>(false);
};
// The limits of the calling thread (the printing worker sets them once); defaults elsewhere.
void setThreadLimits(const Limits &limits);
const Limits &threadLimits();

TimePoint deadlineIn(std::chrono::milliseconds duration);

// Bounds every call on this thread while it lives by `deadline`; scopes nest (the sooner
// deadline wins). timedOut(): a call inside gave up because of a deadline or the stop.
class DeadlineScope {
public:
    explicit DeadlineScope(TimePoint deadline);
    ~DeadlineScope();
    DeadlineScope(const DeadlineScope &) = delete;
    DeadlineScope &operator=(const DeadlineScope &) = delete;
    bool timedOut() const { return m_timedOut; }
    TimePoint deadline() const { return m_deadline; }

private:
    friend class Connection;
    TimePoint m_deadline;
    bool m_timedOut = false;
    DeadlineScope *m_outer;
};

// The booth's words for a printing system that does not answer within its deadline.
QString notAnsweringText();

// Input from the printing system is size-checked before it is parsed.
constexpr qint64 maxPPDBytes = 4 * 1024 * 1024;
constexpr qint64 maxOptionsFileBytes = 1024 * 1024;

struct QueueStatus {
    QString name;
    bool isOnline = false; // printer-state idle or processing, not paused nor offline-report
    bool isDefault = false;
};

// One cupsGetDests2: the queues (instances left out). `reachable` false: cupsd did not answer.
struct QueueListing {
    bool reachable = true;
    QList<QueueStatus> queues;
};
QueueListing listQueues();
// A queue is ready when its printer-state is idle (3) or processing (4) and no reason says
// it is paused or reported offline.
bool isOnline(const QString &printerState, const QString &stateReasons);

// What the printing system says of a queue, in one Get-Printer-Attributes: it has none of
// that name; it did not answer (no cupsd, an error, or no answer within the deadline); the
// queue is stopped, paused or reported offline; or it is ready (a queue that rejects jobs
// is ready here: the job's refusal tells it).
enum class QueueState { missing, unanswered, stopped, ready };
QueueState queueState(const QString &name);

// One paper size of a driver with its geometry.
struct DriverPaper {
    DriverPaperSize size;  // nominal measure, borderless from the margins
    bool isMedia = false;  // an IPP media name (no PPD): sent as "media", else as "PageSize"
    SizeF page;            // PaperDimension, points
    QRectF printable;      // ImageableArea, points from the bottom left
};

// Whether a driver's page can be printed as it stands: a page of finite, positive points
// near its nominal size (not smaller, at most three times larger: a bleed, or the sheet a
// strip is cut from), and a printable rectangle that is not empty or inverted and lies on
// the page.
bool isSoundPage(const DriverPaper &paper);

struct DriverInfo {
    bool known = false;    // the printing system knows the queue
    QString model;         // printer-make-and-model
    QList<DriverPaper> papers; // in driver order
};
// The queue's PPD sizes, else its IPP media (cupsCopyDestInfo).
DriverInfo readDriver(const QString &queue);
// The same for a printer known only by its URI (cupsGetDestWithURI).
DriverInfo readDriverAtURI(const QString &uri);

// The options a queue's driver offers the operator, as its PPD groups them (pick-one and
// boolean options; the paper size, which the booth sets itself, left out), or, for a queue
// without a PPD, its IPP printer's supported job attributes in one group.
struct DriverChoice {
    QString code;
    QString text;
    friend bool operator==(const DriverChoice &, const DriverChoice &) = default;
};
struct DriverOption {
    QString key;
    QString text;
    bool boolean = false; // a PPD Boolean: shown as a check box
    QList<DriverChoice> choices;
    QString defaultChoice;
    friend bool operator==(const DriverOption &, const DriverOption &) = default;
};
struct DriverOptionGroup {
    QString name;
    QList<DriverOption> options;
    friend bool operator==(const DriverOptionGroup &, const DriverOptionGroup &) = default;
};
QList<DriverOptionGroup> readDriverOptions(const QString &queue);

// What tells the queue's driver file from another one that took its place (device, inode,
// size and modification time of the PPD cupsd keeps); empty when there is none to see. A
// local call without cupsd.
QString driverIdentity(const QString &queue);

// The queue's PPD file as text (size-checked); empty when it has none.
QByteArray ppdText(const QString &queue);

// Of `options`, those the queue declares (a PPD choice, else a supported IPP value).
PrintOptions declaredOptions(const QString &queue, const PrintOptions &options);
// The names of the options the queue's PPD declares (empty without a PPD).
QSet<QString> declaredOptionNames(const QString &queue);

// lpoptions instances: name and the options its line sets (those that differ from its
// queue's own).
struct Instance {
    QString queue;
    QString name;
    PrintOptions options;
};
// Every instance of every queue, in listing order. Empty when an lpoptions file is too big.
QList<Instance> listInstances();

// Hands a PDF to the queue: one job of one document. Returns the job id, or throws
// CoreError with the printing system's message.
struct JobRequest {
    QString queue;
    QString title;
    PrintOptions options;
    QByteArray pdf;
    // When set, gives the PDF in place of `pdf`. It is called once the job exists on the
    // queue, so that a page still being drawn elsewhere is drawn while the job is asked for;
    // a call that throws leaves no job behind (the job is cancelled, and not accepted).
    std::function<QByteArray()> document;
};
struct JobOutcome {
    bool accepted = false;
    int jobID = 0;
    QString error;
};
JobOutcome submit(const JobRequest &request);

} // namespace Cups
