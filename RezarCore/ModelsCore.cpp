#include "RezarCore/ModelsCore.h"

QString CaptureMode::title() const
{
    switch (value()) {
    case photo: return QStringLiteral("Chụp & in");
    case gif: return QStringLiteral("GIF");
    case boomerang: return QStringLiteral("Boomerang");
    case video: return QStringLiteral("Video");
    case guestbook: return QStringLiteral("Lời chúc");
    }
    return {};
}

QString CaptureMode::symbol() const
{
    switch (value()) {
    case photo: return QStringLiteral("camera.fill");
    case gif: return QStringLiteral("square.stack.3d.up.fill");
    case boomerang: return QStringLiteral("infinity");
    case video: return QStringLiteral("video.fill");
    case guestbook: return QStringLiteral("mic.fill");
    }
    return {};
}
