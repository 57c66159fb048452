// The fixed pictures: the strip pair sheet, the event standee and the sample photos.

#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingPrivate.h"

#include "RezarCore/ModelsLibrary.h"
#include "RezarCore/StripPairLayout.h"

#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Imaging {

namespace {

// Rectangles below are given with y measured from the bottom edge, as the layouts are
// drawn up; this turns them into the surface's y-down pixels.
QRectF fromBottom(double x, double y, double w, double h, double pageHeight)
{
    // y names the lower edge of the box, so the height is subtracted too. With a page height of
    // 1800, y 1540 and h 120 give a top of 140.
    return QRectF(x, pageHeight - y - h, w, h);
}

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// The pen is centred on the outline, so half of its width falls outside r.
void strokeRounded(QPainter &p, const QRectF &r, double radius, const QColor &color, double width)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.strokePath(path, QPen(color, width));
}

// Characters that only separate the fields of a date format.
bool isDateSeparator(QChar c)
{
    return c.isSpace() || c == u',' || c == u'\u060C' /* Arabic comma */ || c == u'\u3001' /* ideographic comma */;
}

} // namespace

// Only the pattern is edited; the locale then formats the date with it, so field order and month
// names stay its own.
QString longDate(const QDate &date, const QLocale &locale)
{
    // Qt's long format is the locale's full one, which names the weekday; the long style
    // is that format without the weekday field ("dddd" or "ddd", outside quoted text).
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Letters inside quotes are literal text, such as the "de" in "d 'de' MMMM", and must not be
    // taken for a field. A doubled quote toggles twice and leaves the state as it was.
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || format[i] != u'd')
            continue;
        qsizetype end = i;
        while (end < format.size() && format[end] == u'd')
            ++end;
        // One or two d's are the day of the month and stay. Stepping to the last of them lets the
        // loop's increment land just past the run.
        if (end - i < 3) {
            i = end - 1;
            continue;
        }
        // The separators after the weekday go with it: "dddd, d MMMM yyyy" becomes "d MMMM yyyy".
        qsizetype from = i, to = end;
        while (to < format.size() && isDateSeparator(format[to]))
            ++to;
        // In "yyyy MMMM d, dddd" nothing follows the weekday, so from also moves back over the
        // comma and space, leaving "yyyy MMMM d".
        if (to == format.size()) { // the weekday closes the format: drop what leads to it
            while (from > 0 && isDateSeparator(format[from - 1]))
                --from;
        }
        format.remove(from, to - from);
        break;
    }
    return locale.toString(date, format.trimmed());
}

// The same strip is scaled into each rectangle of the layout. A null strip gives a blank white
// sheet, and a surface that could not be made is returned null before a painter opens on it.
QImage paired(const QImage &strip, Paper sheet, StripPairSizing sizing)
{
    QImage surface = detail::makeSurface(sheet.width(), sheet.height());
    if (surface.isNull())
        return surface;
    QPainter p(&surface);
    detail::prepare(p);
    p.fillRect(surface.rect(), Qt::white);
    if (!strip.isNull()) {
        for (const QRectF &r : StripPairLayout(sheet, sizing).strips)
            p.drawImage(r, strip);
    }
    return surface;
}

QImage generateEventStandee(const RezarEvent &event, const QString &url)
{
    constexpr double W = 1200, H = 1800;
    QImage surface = detail::makeSurface(int(W), int(H));
    if (surface.isNull())
        return surface;
    QPainter p(&surface);
    detail::prepare(p);
    const QRectF page(0, 0, W, H);
    p.fillRect(page, rgb(0.98, 0.97, 0.96));
    strokeRounded(p, page.adjusted(48, 48, -48, -48), 28, rgb(0.86, 0.85, 0.82), 3);
    {
        QPainterPath card;
        card.addRoundedRect(page.adjusted(72, 72, -72, -72), 24, 24);
        // Filled before it is stroked, otherwise the white would cover the inner half of the
        // border.
        p.fillPath(card, Qt::white);
        p.strokePath(card, QPen(rgb(0.9, 0.89, 0.87), 1.5));
    }
    const int wrapped = Qt::AlignHCenter | Qt::TextWordWrap;
    detail::drawTextBox(p, fromBottom(90, 1540, 1020, 120, H), event.name, detail::systemFont(52, QFont::Bold),
                        rgb(0.12, 0.15, 0.13), wrapped, false);
    detail::drawTextBox(p, fromBottom(90, 1470, 1020, 45, H), QStringLiteral("QUÉT MÃ XEM TOÀN BỘ ALBUM SỰ KIỆN"),
                        detail::systemFont(25, QFont::Bold), rgb(0.81, 0.35, 0.22), wrapped, false);
    const QImage code = qr(url);
    // Without a code the panel is left out as well; the address below is still printed.
    if (!code.isNull()) {
        QPainterPath backing;
        // The panel is 24 pixels larger than the code on each side and centred: (1200 - 808) / 2 =
        // 196.
        backing.addRoundedRect(fromBottom(196, 446, 808, 808, H), 22, 22);
        p.fillPath(backing, rgb(0.96, 0.96, 0.95));
        p.strokePath(backing, QPen(rgb(0.88, 0.87, 0.85), 1.5));
        p.drawImage(fromBottom(220, 470, 760, 760, H), code);
    }
    detail::drawTextBox(p, fromBottom(90, 310, 1020, 35, H), url, detail::monospacedFont(22, QFont::DemiBold),
                        rgb(0.45, 0.48, 0.46), wrapped, false);
    // Converted to local time before the day is taken, since the calendar day depends on the zone:
    // 20:00 UTC is already the next day at UTC+7.
    QString date = longDate(event.date.toDateTime().toLocalTime().date());
    if (!event.location.isEmpty())
        date += QStringLiteral(" • ") + event.location;
    detail::drawTextBox(p, fromBottom(90, 220, 1020, 40, H), date, detail::systemFont(24, QFont::Medium),
                        rgb(0.28, 0.32, 0.3), wrapped, false);
    detail::drawTextBox(p, fromBottom(90, 140, 1020, 30, H), QStringLiteral("NUVO PHOTOBOOTH • KHOẢNH KHẮC Ở LẠI"),
                        detail::systemFont(18, QFont::DemiBold), rgb(0.6, 0.62, 0.6), wrapped, false);
    return surface;
}

QImage demoPhoto(int shot)
{
    constexpr double W = 1000, H = 750;
    QImage surface = detail::makeSurface(int(W), int(H));
    if (surface.isNull())
        return surface;
    static const char16_t *const palettes[4][2] = {
        {u"C2CFB9", u"6A7A60"}, {u"E4CDBE", u"A8866B"}, {u"CED7DF", u"768899"}, {u"DDD0CC", u"947B78"}};
    // The remainder keeps the sign of shot, so 4 is added and reduced again to keep the index in
    // 0..3: -1 gives 3, and 4 gives 0.
    const int pick = ((shot % 4) + 4) % 4;
    QPainter p(&surface);
    detail::prepare(p);
    // A linear gradient at −60 degrees (down to the right), spanning the whole picture.
    const double angle = -60 * M_PI / 180;
    const QPointF direction(std::cos(angle), -std::sin(angle)); // y down
    // Half the picture's extent along the gradient: (1000 · 0.5 + 750 · 0.866) / 2 ≈ 575. The end
    // colours thus fall exactly on the top left and bottom right corners.
    const double half = (std::abs(W * direction.x()) + std::abs(H * direction.y())) / 2;
    const QPointF centre(W / 2, H / 2);
    QLinearGradient gradient(centre - direction * half, centre + direction * half);
    gradient.setColorAt(0, colorFromHex(palettes[pick][0]));
    gradient.setColorAt(1, colorFromHex(palettes[pick][1]));
    p.fillRect(QRectF(0, 0, W, H), gradient);

    QColor glow = colorFromHex(u"F1E8D5");
    glow.setAlphaF(0.25f);
    auto oval = [&](QRectF r, QColor c) {
        QPainterPath path;
        path.addEllipse(r);
        p.fillPath(path, c);
    };
    auto rounded = [&](QRectF r, double radius, QColor c) {
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        p.fillPath(path, c);
    };
    // The shapes are painted back to front, so the glow comes first. Its box runs past the top and
    // right edges and is cut off there.
    oval(fromBottom(640, 380, 440, 440, H), glow);
    // Starting 200 below the picture hides the lower rounded corners. The radius is half the
    // width, so the visible top, 440 above the bottom edge, is a half circle.
    rounded(fromBottom(180, -200, 300, 640, H), 150, colorFromHex(u"293C36"));
    // The oval starts at 360, overlapping the shape below by 80, so it has to be drawn after it.
    oval(fromBottom(240, 360, 180, 230, H), colorFromHex(u"F2D1B1"));
    rounded(fromBottom(520, -160, 290, 620, H), 140, colorFromHex(u"ECDED0"));
    oval(fromBottom(570, 370, 175, 235, H), colorFromHex(u"D9AD89"));
    // Widened before adding 1, so the largest int does not overflow. Numbering starts at 1 for
    // shot 0.
    detail::drawTextBox(p, fromBottom(30, 25, 940, 34, H), QStringLiteral("ẢNH MÔ PHỎNG • ") + QString::number(qint64(shot) + 1),
                        detail::systemFont(21), Qt::white, Qt::AlignHCenter, true);
    return surface;
}

} // namespace Imaging
