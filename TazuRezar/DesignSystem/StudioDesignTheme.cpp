#include "DesignSystem/StudioDesignTheme.h"

#include "Imaging/ImagingColor.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QVariant>

namespace Theme {

const QColor &background() { static const QColor c = colorFromHex(u"FFF3EC"); return c; }
const QColor &panel() { static const QColor c(Qt::white); return c; }
const QColor &ink() { static const QColor c = colorFromHex(u"49352F"); return c; }
const QColor &muted() { static const QColor c = colorFromHex(u"78645B"); return c; }
const QColor &accent() { static const QColor c = colorFromHex(u"B64C2F"); return c; }
const QColor &action() { static const QColor c = colorFromHex(u"B64C2F"); return c; }
const QColor &danger() { static const QColor c = colorFromHex(u"B83B35"); return c; }
const QColor &line() { static const QColor c = colorFromHex(u"E9DAD2"); return c; }
const QColor &green() { static const QColor c = colorFromHex(u"37765C"); return c; }
const QColor &forest() { static const QColor c = colorFromHex(u"5A3D32"); return c; }
const QColor &sidebar() { static const QColor c = colorFromHex(u"35251F"); return c; }
const QColor &peach() { static const QColor c = colorFromHex(u"FFBE46"); return c; }

QColor withOpacity(const QColor &color, qreal opacity)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

} // namespace Theme

namespace ThemeShade {
const QColor &filledHover() { static const QColor c = colorFromHex(u"B84930"); return c; }
const QColor &filledPressed() { static const QColor c = colorFromHex(u"A93F29"); return c; }
const QColor &destructiveHover() { static const QColor c = colorFromHex(u"AA342E"); return c; }
const QColor &destructivePressed() { static const QColor c = colorFromHex(u"9B302B"); return c; }
} // namespace ThemeShade

namespace StudioMotion {

bool reduceMotion()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        const QVariant forced = app->property(reduceMotionProperty);
        if (forced.isValid())
            return forced.toBool();
    }
    const QByteArray env = qgetenv("TAZU_REDUCE_MOTION").trimmed().toLower();
    if (env == "1" || env == "true")
        return true;
    return qgetenv("QT_ANIMATION_DURATION_FACTOR").trimmed() == "0";
}

} // namespace StudioMotion

namespace StudioFont {

QFont system(qreal points, QFont::Weight weight)
{
    static const QStringList families = [] {
        QStringList list{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
        // Offscreen and minimal platforms report a generic name; name the faces outright.
        list << QStringLiteral("Noto Sans") << QStringLiteral("DejaVu Sans");
        return list;
    }();
    QFont f;
    f.setFamilies(families);
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(std::max(1, int(std::lround(points))));
    f.setWeight(weight);
    f.setKerning(true);
    return f;
}

QFont tracked(qreal points, QFont::Weight weight, qreal tracking)
{
    QFont f = system(points, weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

QFont serif(qreal points, QFont::Weight weight)
{
    QFont f = system(points, weight);
    f.setFamilies({QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif")});
    f.setStyleHint(QFont::Serif);
    return f;
}

QFont rounded(qreal points, QFont::Weight weight)
{
    QFont f = system(points, weight);
    f.setFamilies({QStringLiteral("Comfortaa"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    return f;
}

} // namespace StudioFont
