#pragma once
// The settings of one print job (the print-info of the booth): the queue, its driver paper
// with the page geometry, the orientation and the job options (a preset's, the driver's).
//
// The operator's saved system print ticket is two files in the storage root:
// "saved_system_print_info.archive" (this ticket as a JSON object of our own: queue, paper,
// orientation, size in points, option pairs) and "saved_system_print_metadata.json"
// (SavedSystemPrintMetadata). Both are read size-checked and strictly.

#include "Printing/CupsDriver.h"

#include <QDateTime>
#include <QRectF>
#include <QString>

#include <optional>

struct PrintTicket {
    QString printer;
    QString paperName;       // PPD size name, or IPP media name when `mediaOption`
    bool mediaOption = false;
    bool landscape = false;
    SizeF paperSize;         // the page (PaperDimension), points
    QRectF imageableRect;    // printable part of the page, points from the bottom left
    SizeF nominalSize;       // the paper's nominal measure, points
    PrintOptions options;    // job options besides paper, copies and scaling

    friend bool operator==(const PrintTicket &, const PrintTicket &) = default;
};

// The layout values of a print panel and the saved ticket.
struct PrintLayout {
    bool autoRotate = true;
    bool scaleToFit = true;
    bool fillPaper = true;
    double scaleFactor = 100;
    int copiesPerPage = 1;
    friend bool operator==(const PrintLayout &, const PrintLayout &) = default;
};

struct SavedSystemPrintMetadata {
    QDateTime savedDate;
    QString printerName;
    QString paperName;
    double paperWidthPt = 0;
    double paperHeightPt = 0;
    QString orientation;
    QString presetName;
    QString summary;
    PrintLayout layout;
    friend bool operator==(const SavedSystemPrintMetadata &, const SavedSystemPrintMetadata &) = default;
};

namespace SavedPrintTicket {

inline QString infoFileName() { return QStringLiteral("saved_system_print_info.archive"); }
inline QString metadataFileName() { return QStringLiteral("saved_system_print_metadata.json"); }
constexpr qint64 maxFileBytes = 256 * 1024;

QByteArray encodeTicket(const PrintTicket &ticket);
std::optional<PrintTicket> decodeTicket(const QByteArray &json);
QByteArray encodeMetadata(const SavedSystemPrintMetadata &metadata);
// Missing layout keys read as the defaults; any other missing or mistyped field: none.
std::optional<SavedSystemPrintMetadata> decodeMetadata(const QByteArray &json);

std::optional<PrintTicket> readTicket(const QString &root);
std::optional<SavedSystemPrintMetadata> readMetadata(const QString &root);

// The metadata of a ticket: orientation, paper name, preset name, summary.
SavedSystemPrintMetadata describe(const PrintTicket &ticket, const std::optional<PrintLayout> &layout,
                                  const QString &presetName, const QDateTime &now);
// Writes both files under temporary names and renames them only when both were written.
// Returns the failure's description, or none.
std::optional<QString> write(const QString &root, const PrintTicket &ticket, const SavedSystemPrintMetadata &metadata);
// Removes both files; a missing file is no failure. Returns the description of a file that
// could not be removed.
std::optional<QString> remove(const QString &root);

} // namespace SavedPrintTicket
