#pragma once
// What the brand marks (BrandAssets.cpp) and the media views (BrandAssetsMedia.cpp) share.

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace BrandAssetsPrivate {

// Files larger than this are not decoded (marks, tiles and GIFs are far smaller).
constexpr qint64 maximumImageFileBytes = 128LL * 1024 * 1024;

// Reads an image with its orientation applied, scaled down to fit `limit` pixels on the
// longer side (0: no limit); null for a missing, oversized or unreadable file.
QImage readImage(const QString &path, int limit);

// Draws `image` fitted into `box` (aspect kept, centred, smooth).
void drawFitted(QPainter &p, const QRectF &box, const QImage &image);

} // namespace BrandAssetsPrivate
