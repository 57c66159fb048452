#pragma once
// File steps shared by the camera transports.
//
// A camera's files are taken from its download folder by one rule: only a regular file
// directly inside the folder (the folder itself resolved once to its canonical path), opened
// relative to it without following a link. A link, a folder, a device or a file that changed
// into one of them between listing and opening is left alone and logged.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace CameraFiles {

// Copies `source` over `destination` through a temporary file in the destination's folder,
// so an earlier file at `destination` is replaced only by a complete copy. Throws CoreError.
void replaceWithCopy(const QString &source, const QString &destination);
// The same with bytes already read.
void replaceWithBytes(const QByteArray &bytes, const QString &destination);

// The names of the regular files directly inside `folder`, sorted by name; every other
// entry is logged and left out.
QStringList regularFiles(const QString &folder);
// The bytes of the regular file `name` inside `folder` (at most `maximumBytes`), opened
// without following links; none when it is not such a file, is larger, or cannot be read.
std::optional<QByteArray> readRegularFile(const QString &folder, const QString &name, qint64 maximumBytes);

constexpr qint64 maximumCameraFileBytes = 256 * 1024 * 1024;

} // namespace CameraFiles
