#pragma once
// File steps shared by the camera transports.

#include <QString>

namespace CameraFiles {

// Copies `source` over `destination` through a temporary file in the destination's folder,
// so an earlier file at `destination` is replaced only by a complete copy. Throws CoreError.
void replaceWithCopy(const QString &source, const QString &destination);

} // namespace CameraFiles
