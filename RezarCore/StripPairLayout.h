#pragma once
// Pairing two 2 × 6 inch strips on one sheet.

#include "RezarCore/ModelsCoding.h"

// How the two strips of a pair are sized on their sheet. Stored by its case name in the
// event settings and in session records.
class StripPairSizing {
public:
    enum Value {
        fillHeight, // enlarged along the length of the sheet
        actualSize  // kept at 2 × 6 inch
    };
    static constexpr std::array rawValues{"fillHeight", "actualSize"};
    REZAR_RAW_ENUM(StripPairSizing)

    QString title() const
    {
        return value() == fillHeight ? QStringLiteral("Phóng theo chiều dài giấy")
                                     : QStringLiteral("Giữ đúng dải 2 × 6 inch (5 × 15 cm)");
    }
};

#include "RezarCore/ModelsPaper.h"

#include <QList>
#include <QRectF>

#include <algorithm>

// Where the two strips of a pair lie on a sheet, in the sheet's portrait pixels
// (Paper::width() × Paper::height()): both 600·g × 1800·g with
// g = min(sheet height / 1800, sheet width / 1200), kept at most 1 for actualSize;
// centred vertically and side by side, from the left edge for fillHeight, centred as a
// pair for actualSize. The print and the cutting diagram both draw from this.
struct StripPairLayout {
    Paper sheet;
    QList<QRectF> strips; // left strip first; they touch in the middle

    StripPairLayout(Paper sheet, StripPairSizing sizing);

    double sideMargin() const { return strips[0].x(); }
    double endMargin() const { return strips[0].y(); }
    double trailingMargin() const { return sheet.width() - strips[1].right(); }
    // x of the vertical cuts: the left edge, the shared middle edge and the right edge,
    // leaving out those that lie on the sheet's own edges.
    QList<double> cutPositions() const;
    // The operator's cutting instruction.
    QString cuttingDescription() const;
};
