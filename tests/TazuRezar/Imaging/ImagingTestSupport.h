#pragma once
// Pictures and probes shared by the imaging tests.

#include "Imaging/Imaging.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <zbar.h>

#include "RezarCore/ModelsCore.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace imagingtest {

// Folder under the build tree where the tests leave pictures for inspection.
inline QString outputDir()
{
    const QString dir = QStringLiteral(TAZU_BINARY_DIR "/imaging-test-output");
    QDir().mkpath(dir);
    return dir;
}

inline QImage solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A photo in two colours: split down the middle (left, right), or across (top, bottom).
inline QImage twoTone(int w, int h, QColor first, QColor second, bool across)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, (across ? y < h / 2 : x < w / 2) ? first : second);
    return image;
}
inline QImage halves(int w, int h, QColor left, QColor right) { return twoTone(w, h, left, right, false); }
inline QImage stacked(int w, int h, QColor top, QColor bottom) { return twoTone(w, h, top, bottom, true); }

inline QColor at(const QImage &image, double fx, double fy)
{
    return image.pixelColor(int(fx * image.width()), int(fy * image.height()));
}

inline int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Whether the colours are the same within `tolerance` per channel summed.
inline bool near(QColor a, QColor b, int tolerance = 6)
{
    return distance(a, b) <= tolerance;
}

// The texts of the QR codes zbar finds in `image`.
inline std::vector<std::string> decodeQR(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::string data;
    data.reserve(size_t(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        data.append(reinterpret_cast<const char *>(grey.constScanLine(y)), size_t(grey.width()));
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image z(unsigned(grey.width()), unsigned(grey.height()), "Y800", data.data(), data.size());
    scanner.scan(z);
    std::vector<std::string> found;
    for (auto symbol = z.symbol_begin(); symbol != z.symbol_end(); ++symbol)
        found.push_back(symbol->get_data());
    z.set_data(nullptr, 0);
    return found;
}

// The sentence of the CoreError that `run` throws, or "" when it throws none.
inline QString failure(const std::function<void()> &run)
{
    try {
        run();
    } catch (const CoreError &error) {
        return error.errorDescription();
    }
    return {};
}

} // namespace imagingtest
