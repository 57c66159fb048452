#pragma once
// Shared pieces of the welcome screen tests: a sample event and pictures written to disk.

#include "RezarCore/Models.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>

namespace WelcomeTest {

inline RezarEvent sampleEvent()
{
    RezarEvent event;
    event.id = QUuid::createUuid();
    event.name = QStringLiteral("Tiệc cưới Minh & Lan");
    return event;
}

// Writes a PNG drawn by `draw` (on a transparent picture) into `dir`; returns its path.
inline QString writePicture(const QTemporaryDir &dir, const QString &name, QSize size, const std::function<void(QPainter &)> &draw)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

inline QString writePicture(const QTemporaryDir &dir, const QString &name, QColor color)
{
    return writePicture(dir, name, QSize(40, 30), [color](QPainter &p) { p.fillRect(0, 0, 40, 30, color); });
}

}   // namespace WelcomeTest
