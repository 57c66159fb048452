#include "Imaging/ImagingColor.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

quint32 hexColorValue(QStringView text)
{
    quint32 value = 0;
    int kept = 0;
    auto keep = [&](int digit) {
        value = (value << 4) | quint32(digit);
        return ++kept == 6;
    };
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        // Every character of an ASCII text is one code unit.
        for (QChar c : text) {
            const int digit = hexDigit(c);
            if (digit >= 0 && keep(digit))
                break;
        }
    } else {
        // The text is walked by user-perceived characters: a digit that carries a combining
        // mark, a variation selector or a joiner ("a\u0301", "1\uFE0F\u20E3") is another
        // character, not a hexadecimal digit, and is dropped with the rest.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
        qsizetype start = 0;
        for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
            const int digit = end - start == 1 ? hexDigit(text[start]) : -1;
            start = end;
            if (digit >= 0 && keep(digit))
                break;
        }
    }
    return kept == 0 ? fallbackHexColorValue : value;
}

QColor colorFromHex(QStringView text)
{
    const quint32 v = hexColorValue(text);
    return QColor::fromRgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

QString hexFromColor(const QColor &color)
{
    const QColor c = color.toRgb();
    return QString::asprintf("%02X%02X%02X", c.red(), c.green(), c.blue());
}
