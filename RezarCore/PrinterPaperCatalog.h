#pragma once
// The pure side of printing: the plan of one print job, the loaded-paper check, and what a
// printer's driver papers mean for the booth's papers. No printing-system calls here.
//
// Units: driver sizes in points (1/72 inch), compared with the booth's papers within
// 0.8 point, ignoring orientation.

#include "RezarCore/ModelsEventSettings.h"
#include "RezarCore/ModelsPaper.h"

#include <QList>
#include <QString>

#include <optional>

// One print job: where it goes and how much paper it takes.
struct PrintPlan {
    QString printer;          // the queue as stored in the settings; may be empty
    qint64 sheets = 1;        // sheets the printer feeds, at least 1
    qint64 stripsPerSheet = 1; // 2 when two 2 × 6 strips share a sheet
    qint64 deliveredCopies = 1; // sheets × stripsPerSheet

    PrintPlan() = default;
    PrintPlan(QString printer, qint64 sheets, qint64 stripsPerSheet, qint64 deliveredCopies)
        : printer(std::move(printer)), sheets(sheets), stripsPerSheet(stripsPerSheet), deliveredCopies(deliveredCopies) {}
    // Copies clamped by `maxCopies` (0 or less: exactly one), the strip printer for the
    // 2 × 6 strip when one is set, two strips a sheet when pairing is on.
    PrintPlan(Paper paper, qint64 copies, const EventSettings &settings);

    // Available sheets absent (paper not counted) or at least `sheets`.
    bool hasEnoughPaper(std::optional<qint64> availableSheets) const;

    friend bool operator==(const PrintPlan &, const PrintPlan &) = default;
};

namespace LoadedPaperPolicy {
// Whether `paper` may print with the paper declared as loaded in the primary printer.
bool allows(Paper paper, const EventSettings &settings, bool stripUsesPrimaryPrinter);
} // namespace LoadedPaperPolicy

class PrinterFamily {
public:
    enum Value { epsonL8050, dnp, canonSelphy, other };
    constexpr PrinterFamily(Value v = other) noexcept : m_value(v) {}
    // From the printer's model text, else its name.
    PrinterFamily(const QString &model, const QString &name);
    constexpr operator Value() const noexcept { return m_value; }

private:
    Value m_value;
};

// One paper size of a driver, at its nominal size.
struct DriverPaperSize {
    QString id;         // the driver's paper name
    double width = 0;   // points
    double height = 0;
    bool borderless = false; // all four hardware margins below 0.1 point

    // Within 0.8 point of the paper on both sides, ignoring orientation (custom as 4 × 6).
    bool matches(Paper paper) const;

    friend bool operator==(const DriverPaperSize &, const DriverPaperSize &) = default;
};

// What one printer can print.
struct PrinterPaperCatalog {
    PrinterFamily family;
    QList<DriverPaperSize> sizes; // usable sizes, in driver order

    PrinterPaperCatalog() = default;
    // Keeps the sizes with finite positive sides whose id does not hold "manucdr".
    PrinterPaperCatalog(PrinterFamily family, const QList<DriverPaperSize> &sizes);

    // The family's papers that have a driver size, in the family's order.
    QList<Paper> papers() const;
    // The sheets two strips can be paired on.
    QList<Paper> pairSheets() const;
    // The driver size for a paper: among the matching sizes sorted by id, the first with the
    // asked border choice, else the first.
    std::optional<DriverPaperSize> option(Paper paper, bool borderless) const;
    bool supports(Paper paper, bool pairStrips, Paper pairSheet) const;
    // "<name> · <short> × <long> mm" of the driver size, else the paper's short title.
    QString title(Paper paper) const;

    // The settings brought in line with the primary and strip printers' catalogues.
    static EventSettings reconcile(const EventSettings &settings, const PrinterPaperCatalog &primary,
                                   const PrinterPaperCatalog &strip);

    friend bool operator==(const PrinterPaperCatalog &, const PrinterPaperCatalog &) = default;
};
