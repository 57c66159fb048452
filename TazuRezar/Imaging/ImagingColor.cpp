#include "Imaging/ImagingColor.h"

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
    for (QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            continue;
        value = (value << 4) | quint32(digit);
        if (++kept == 6)
            break;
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
