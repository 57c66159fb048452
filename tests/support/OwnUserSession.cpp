// Linked into the test programs whose tests keep secrets in the session's secret store and
// settings in the user defaults. Each test runs in a process of its own (ctest runs them side
// by side), and each process gets its own home folder (settings, data, printer presets) and
// its own service in the secret store, so that no test sees another's PIN, token or settings.
// The shared cache (fonts, media plug-ins) stays where it was: filling it again per process
// would cost seconds.

#include "TazuRezar/Store/Secrets.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Under the test services, inside their folder (removed with them, also the homes of test
// processes that were killed).
QString homeTemplate()
{
    const QString services = qEnvironmentVariable("TAZU_SERVICES_DIR");
    return (services.isEmpty() ? QDir::tempPath() : services) + QStringLiteral("/tazu-test-home-XXXXXX");
}

struct OwnUserSession {
    QTemporaryDir home{homeTemplate()};

    OwnUserSession()
    {
        if (!home.isValid())
            return;
        const QByteArray previousHome = qgetenv("HOME");
        if (qEnvironmentVariableIsEmpty("XDG_CACHE_HOME") && !previousHome.isEmpty())
            qputenv("XDG_CACHE_HOME", previousHome + "/.cache");
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_STATE_HOME");
        Secrets::setServiceName(QString::fromLatin1(Secrets::service) + QStringLiteral(".test-%1").arg(::getpid()));
    }
};

const OwnUserSession ownUserSession;

} // namespace
