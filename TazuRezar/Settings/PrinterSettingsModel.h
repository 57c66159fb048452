#pragma once
// What the printers page derives from its state and the current event's settings, without
// widgets: the printer it is about, the texts of its pickers and status pill, the custom
// preset file, the fine-tune nudge summary, the sample template and image of the test
// prints, and the copy and counter rules of the kiosk card.

#include "Printing/PrintTicket.h"
#include "Printing/PrinterDiscovery.h"

#include "RezarCore/ModelsLibrary.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

namespace PrinterSettingsModel {

// "🟢" before a ready device, "⚪" before any other.
QString deviceMark(const PrinterDevice &device);

// settings.primaryPrinter, else the first ready device, else the first device, else empty.
QString activePrinter(const EventSettings &settings, const QList<PrinterDevice> &devices);
std::optional<PrinterDevice> activeDevice(const QString &activePrinter, const QList<PrinterDevice> &devices);

// The pickers' rows.
QString automaticOptionText(const std::optional<PrinterDevice> &activeDevice);
QString deviceOptionText(const PrinterDevice &device);
inline QString sharedStripOptionText() { return QStringLiteral("Dùng chung máy chính"); }

enum class PillState { none, ready, offline };
struct StatusPill {
    PillState state;
    QString text;
};
StatusPill statusPill(const QString &activePrinter, const std::optional<PrinterDevice> &activeDevice);

// The rescan button's label while discovery does or does not refresh.
QString rescanLabel(bool refreshing);

// "printer-" + the printer's name lower-cased with spaces as "-" + ".archive"; none when the
// name would not stay one file name directly in the storage root.
std::optional<QString> customPresetFileName(const QString &activePrinter);
// Whether that file exists directly in `root`.
bool hasCustomPreset(const QString &root, const QString &activePrinter);
// Removes it; the failure's description, or none (a missing file is no failure).
std::optional<QString> removeCustomPreset(const QString &root, const QString &activePrinter);

// The preset picker's text of a preset name ("" is the driver's defaults).
QString presetOptionText(const QString &name);
// "Đang in theo cấu hình hệ thống đã lưu: Khổ …" for a saved ticket.
QString savedTicketLine(const SavedSystemPrintMetadata &metadata);

// The fine-tune nudge.
bool hasPrintNudge(const EventSettings &settings);
QString nudgeSummary(const EventSettings &settings);
QString pointsText(double value); // "%.1f pt"

// The template the samples of a paper use.
FrameTemplate sampleFrame(const QList<FrameTemplate> &eventTemplates, Paper paper);
// The sample print of a paper: the template with the four sample photos and
// `prefix` + the paper's short title as the event name.
QImage sampleImage(const FrameTemplate &frame, Paper paper, const QString &prefix);

// The kiosk card: the stepper bound of the default copies, the maximum-copies binding's
// setter, the refill button, the ranges and step of the paper counter and the maximum.
qint64 copiesUpperBound(qint64 maxCopies);
EventSettings withMaxCopies(EventSettings settings, qint64 maximum);
inline constexpr qint64 refillSheets = 100;
inline constexpr qint64 paperCounterLimit = 2000;
inline constexpr qint64 paperCounterStep = 10;
inline constexpr qint64 maxCopiesLimit = 10;

// The makers' driver pages of the three links.
struct DriverLink {
    QString text;
    QUrl url;
};
QList<DriverLink> driverLinks();
// The print queue in the CUPS web interface: the printer's page, or the list.
QUrl printQueueURL(const QString &activePrinter);
// Only http and https links are opened.
bool isOpenableLink(const QUrl &url);

} // namespace PrinterSettingsModel
