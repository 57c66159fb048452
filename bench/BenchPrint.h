#pragma once
// The postcard print of the composition benchmarks: "Together" with a colour grade, made from
// photo files as the booth makes it (each photo composed as soon as it is decoded) and
// written as its JPEG.

#include "Imaging/Imaging.h"

#include "RezarCore/ModelsColorPreset.h"
#include "RezarCore/ModelsTemplate.h"

inline ColorPreset benchPreset(const char *name)
{
    for (const ColorPreset &p : ColorPreset::defaults())
        if (p.name == QString::fromUtf8(name))
            return p;
    return {};
}

inline QString benchEventName() { return QStringLiteral("Tiệc cưới An & Bình"); }

inline void printFiles(const QList<QString> &paths, const ColorPreset &grade, const QString &out)
{
    const FrameTemplate frame = FrameTemplate::defaults()[3]; // "Together"
    const QImage print = Imaging::compositeFromFiles(frame, paths, {}, benchEventName(), 1.0, std::nullopt, &grade);
    Imaging::saveJPEG(print, out);
}
