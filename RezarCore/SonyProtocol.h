#pragma once
// What the booth knows of gphoto2's command arguments and of its text output. Pure
// functions: the transport runs the program, these read what it printed.

#include "RezarCore/SonyCameraProperties.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace SonyProtocol {

// "--auto-detect": one device per line that ends in a "usb:<bus>,<device>" port and whose
// model names a Sony camera; identity stays empty.
QList<SonyDevice> devices(const QString &autoDetectOutput);

// "--list-all-config": one property per block that begins with a "/" path line; choices
// from the "Choice: <n> <title>" lines; `currentValue` is the choice whose title is the
// current text (0 when none is).
QList<CameraProperty> properties(const QString &listAllConfigOutput);

// The arguments that capture one still and download it to `pattern`.
QStringList captureArguments(const SonyDevice &device, const QString &pattern);

} // namespace SonyProtocol
