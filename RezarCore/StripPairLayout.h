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
// pair for actualSize.
struct StripPairLayout {
    QList<QRectF> strips;

    StripPairLayout(Paper sheet, StripPairSizing sizing)
    {
        const double W = sheet.width(), H = sheet.height();
        double g = std::min(H / 1800, W / 1200);
        if (sizing == StripPairSizing::actualSize)
            g = std::min(g, 1.0);
        const double w = 600 * g, h = 1800 * g;
        const double y = (H - h) / 2;
        const double x = sizing == StripPairSizing::actualSize ? (W - 2 * w) / 2 : 0;
        strips = {QRectF(x, y, w, h), QRectF(x + w, y, w, h)};
    }
};
