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
