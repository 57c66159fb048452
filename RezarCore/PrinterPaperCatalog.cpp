#include "RezarCore/PrinterPaperCatalog.h"

#include <algorithm>
#include <cmath>

// ---- Plan

PrintPlan::PrintPlan(Paper paper, qint64 copies, const EventSettings &settings)
{
    const qint64 n = settings.maxCopies <= 0 ? 1 : std::max<qint64>(1, std::min(copies, settings.maxCopies));
    if (paper == Paper::strip) {
        printer = settings.stripPrinter.isEmpty() ? settings.primaryPrinter : settings.stripPrinter;
        stripsPerSheet = settings.pairStrips ? 2 : 1;
    } else {
        printer = settings.primaryPrinter;
        stripsPerSheet = 1;
    }
    sheets = (n + stripsPerSheet - 1) / stripsPerSheet;
    deliveredCopies = sheets * stripsPerSheet;
}

bool PrintPlan::hasEnoughPaper(std::optional<qint64> availableSheets) const
{
    return !availableSheets || *availableSheets >= sheets;
}

bool LoadedPaperPolicy::allows(Paper paper, const EventSettings &settings, bool stripUsesPrimaryPrinter)
{
    if (paper != Paper::strip)
        return paper == settings.defaultPaper;
    if (settings.pairStrips && stripUsesPrimaryPrinter)
        return settings.pairSheet == settings.defaultPaper;
    return true;
}

// ---- Families and sizes

PrinterFamily::PrinterFamily(const QString &model, const QString &name)
{
    const QString text = (model.isEmpty() ? name : model).toUpper();
    auto has = [&](const char *part) { return text.contains(QLatin1StringView(part)); };
    if (has("L8050"))
        m_value = epsonL8050;
    // CUPS drivers call DNP "Dai Nippon Printing" and write the RX1 as "DSRX1".
    else if (has("DNP") || has("DS-RX1") || has("RX1HS") || has("DS620") || has("DS820") || has("DS40")
             || has("DS80") || has("QW410") || has("DAI NIPPON") || has("DSRX1"))
        m_value = dnp;
    else if (has("SELPHY"))
        m_value = canonSelphy;
    else
        m_value = other;
}

bool DriverPaperSize::matches(Paper paper) const
{
    const SizeF points = paper.printSizePoints();
    const double shortSide = std::min(width, height), longSide = std::max(width, height);
    const double paperShort = std::min(points.width, points.height), paperLong = std::max(points.width, points.height);
    // NaN fails both comparisons.
    return std::abs(shortSide - paperShort) < 0.8 && std::abs(longSide - paperLong) < 0.8;
}

// ---- Catalogue

namespace {

QList<Paper> candidatePapers(PrinterFamily family)
{
    switch (family) {
    case PrinterFamily::epsonL8050:
        return {Paper::postcard, Paper::photo13x18, Paper::photo9x13, Paper::photo20x25, Paper::a6, Paper::a5, Paper::a4};
    case PrinterFamily::canonSelphy:
        return {Paper::postcard100x148, Paper::photo89x119, Paper::card54x86};
    case PrinterFamily::dnp:
    case PrinterFamily::other:
        return {Paper::postcard,    Paper::photo13x18,  Paper::photo15x20,  Paper::photo9x13,   Paper::photo20x25,
                Paper::photo20x30,  Paper::square10x10, Paper::square12x12, Paper::square15x15, Paper::a6,
                Paper::a5,          Paper::a4,          Paper::miniCard,    Paper::miniWallet,  Paper::postcard100x148,
                Paper::photo89x119, Paper::card54x86};
    }
    return {};
}

QList<Paper> pairSheetCandidates(PrinterFamily family)
{
    switch (family) {
    case PrinterFamily::epsonL8050:
        return {Paper::postcard, Paper::photo13x18};
    case PrinterFamily::canonSelphy:
        return {};
    case PrinterFamily::dnp:
    case PrinterFamily::other:
        return {Paper::postcard};
    }
    return {};
}

const char *familyPaperName(PrinterFamily family, Paper paper)
{
    if (family == PrinterFamily::dnp) {
        switch (paper) {
        case Paper::postcard: return "4 × 6 inch";
        case Paper::photo13x18: return "5 × 7 inch";
        case Paper::photo15x20: return "6 × 8 inch";
        case Paper::photo9x13: return "3.5 × 5 inch";
        case Paper::photo20x25: return "8 × 10 inch";
        case Paper::photo20x30: return "8 × 12 inch";
        case Paper::square10x10: return "4 × 4 inch";
        case Paper::square12x12: return "5 × 5 inch";
        case Paper::square15x15: return "6 × 6 inch";
        default: return nullptr;
        }
    }
    if (family == PrinterFamily::canonSelphy) {
        switch (paper) {
        case Paper::postcard100x148: return "Khổ P";
        case Paper::photo89x119: return "Khổ L";
        case Paper::card54x86: return "Khổ C";
        default: return nullptr;
        }
    }
    return nullptr;
}

} // namespace

PrinterPaperCatalog::PrinterPaperCatalog(PrinterFamily family, const QList<DriverPaperSize> &driverSizes)
    : family(family)
{
    for (const DriverPaperSize &size : driverSizes) {
        if (std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0
            && !size.id.contains(QLatin1StringView("manucdr"), Qt::CaseInsensitive))
            sizes.append(size);
    }
}

std::optional<DriverPaperSize> PrinterPaperCatalog::option(Paper paper, bool borderless) const
{
    if (paper == Paper::custom)
        return std::nullopt;
    QList<DriverPaperSize> matching;
    for (const DriverPaperSize &size : sizes) {
        if (size.matches(paper))
            matching.append(size);
    }
    if (matching.isEmpty())
        return std::nullopt;
    // Character-code order (UTF-16 units of the ids).
    std::stable_sort(matching.begin(), matching.end(),
                     [](const DriverPaperSize &a, const DriverPaperSize &b) { return a.id < b.id; });
    for (const DriverPaperSize &size : std::as_const(matching)) {
        if (size.borderless == borderless)
            return size;
    }
    return matching.first();
}

QList<Paper> PrinterPaperCatalog::papers() const
{
    QList<Paper> result;
    for (const Paper paper : candidatePapers(family)) {
        if (option(paper, false))
            result.append(paper);
    }
    return result;
}

QList<Paper> PrinterPaperCatalog::pairSheets() const
{
    const QList<Paper> printable = papers();
    QList<Paper> result;
    for (const Paper paper : pairSheetCandidates(family)) {
        if (printable.contains(paper))
            result.append(paper);
    }
    return result;
}

bool PrinterPaperCatalog::supports(Paper paper, bool pairStrips, Paper pairSheet) const
{
    if (paper != Paper::strip)
        return papers().contains(paper);
    if (pairStrips)
        return pairSheets().contains(pairSheet);
    if (family == PrinterFamily::epsonL8050 || family == PrinterFamily::canonSelphy)
        return false;
    return option(Paper::strip, false).has_value();
}

QString PrinterPaperCatalog::title(Paper paper) const
{
    const std::optional<DriverPaperSize> size = option(paper, false);
    if (!size)
        return paper.shortTitle();
    const char *special = familyPaperName(family, paper);
    const QString name = special ? QString::fromUtf8(special) : paper.shortTitle();
    const double shortMM = std::min(size->width, size->height) * 25.4 / 72;
    const double longMM = std::max(size->width, size->height) * 25.4 / 72;
    return name + QString::asprintf(" · %.1f × %.1f mm", shortMM, longMM);
}

EventSettings PrinterPaperCatalog::reconcile(const EventSettings &settings, const PrinterPaperCatalog &primary,
                                             const PrinterPaperCatalog &strip)
{
    EventSettings result = settings;
    const QList<Paper> primaryPapers = primary.papers();
    if (!primaryPapers.isEmpty() && !primaryPapers.contains(result.defaultPaper))
        result.defaultPaper = primaryPapers.first();
    const QList<Paper> sheets = strip.pairSheets();
    if (strip.family == PrinterFamily::epsonL8050 || (!sheets.isEmpty() && !strip.option(Paper::strip, false)))
        result.pairStrips = true;
    if (!sheets.isEmpty() && !sheets.contains(result.pairSheet))
        result.pairSheet = sheets.first();
    if (strip.family == PrinterFamily::dnp)
        result.stripPairSizing = StripPairSizing::actualSize;
    return result;
}
