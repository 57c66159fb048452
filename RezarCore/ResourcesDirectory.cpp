#include "RezarCore/ResourcesDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString resourcesDirectory()
{
    const QString overridden = qEnvironmentVariable("TAZU_RESOURCES");
    if (!overridden.isEmpty())
        return overridden;
    // Before the application object exists (and on the SDK's own threads at start-up) the
    // executable is found through /proc, so that the answer never depends on the order of
    // start-up.
    const QString executableFolder = QCoreApplication::instance()
                                         ? QCoreApplication::applicationDirPath()
                                         : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    return QDir(executableFolder).filePath(QStringLiteral("Resources"));
}
