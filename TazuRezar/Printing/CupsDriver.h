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

#include <optional>

using PrintOptions = QList<QPair<QString, QString>>;

// Sets `name` to `value`, replacing an earlier value (cupsAddOption).
void setPrintOption(PrintOptions &options, const QString &name, const QString &value);
void removePrintOption(PrintOptions &options, const QString &name);
std::optional<QString> printOption(const PrintOptions &options, const QString &name);

namespace Cups {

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

// cupsGetNamedDest: whether the printing system knows a queue of that name.
bool queueExists(const QString &name);

// One paper size of a driver with its geometry.
struct DriverPaper {
    DriverPaperSize size;  // nominal measure, borderless from the margins
    bool isMedia = false;  // an IPP media name (no PPD): sent as "media", else as "PageSize"
    SizeF page;            // PaperDimension, points
    QRectF printable;      // ImageableArea, points from the bottom left
};

struct DriverInfo {
    bool known = false;    // the printing system knows the queue
    QString model;         // printer-make-and-model
    QList<DriverPaper> papers; // in driver order
};
// The queue's PPD sizes, else its IPP media (cupsCopyDestInfo).
DriverInfo readDriver(const QString &queue);
// The same for a printer known only by its URI (cupsGetDestWithURI).
DriverInfo readDriverAtURI(const QString &uri);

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
};
struct JobOutcome {
    bool accepted = false;
    int jobID = 0;
    QString error;
};
JobOutcome submit(const JobRequest &request);

} // namespace Cups
