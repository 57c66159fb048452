// QR codes through libqrencode.

#include "Imaging/Imaging.h"

#include <QUrl>

#include <qrencode.h>

#include <cstring>
#include <memory>

namespace Imaging {

namespace {

// Longest link put into a code: album, gallery and pairing links are far shorter, and a
// longer one would make a code too dense to scan from a print.
constexpr qsizetype largestLinkBytes = 1024;

// Only absolute http and https links become codes: a guest's phone opens what it scans.
bool isWebLink(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace

QImage qr(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.size() > largestLinkBytes || !isWebLink(text))
        return {};
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        QRcode_free);
    if (!code || code->width <= 0)
        return {};
    // Ten pixels per module and a margin of one module, black on white.
    constexpr int moduleSize = 10;
    const int modules = code->width;
    const int side = (modules + 2) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(0xFFFFFFFFu);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    for (int my = 0; my < modules; ++my) {
        for (int mx = 0; mx < modules; ++mx) {
            if (!(code->data[my * modules + mx] & 1))
                continue;
            for (int y = 0; y < moduleSize; ++y) {
                auto *row = reinterpret_cast<quint32 *>(image.scanLine((my + 1) * moduleSize + y));
                std::fill(row + (mx + 1) * moduleSize, row + (mx + 2) * moduleSize, 0xFF000000u);
            }
        }
    }
    return image;
}

} // namespace Imaging
