// The bundle's resource folder: the override of TAZU_RESOURCES, else "Resources" beside the
// executable, the same answer for every subsystem that reads a resource.

#include "RezarCore/ResourcesDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Sets (or, for an empty value, removes) TAZU_RESOURCES for one test.
class ResourcesOverride {
public:
    explicit ResourcesOverride(const QByteArray &value)
        : m_saved(qgetenv("TAZU_RESOURCES")), m_had(qEnvironmentVariableIsSet("TAZU_RESOURCES"))
    {
        if (value.isEmpty())
            qunsetenv("TAZU_RESOURCES");
        else
            qputenv("TAZU_RESOURCES", value);
    }
    ~ResourcesOverride()
    {
        if (m_had)
            qputenv("TAZU_RESOURCES", m_saved);
        else
            qunsetenv("TAZU_RESOURCES");
    }

private:
    QByteArray m_saved;
    bool m_had;
};

} // namespace

TEST(ResourcesDirectory, TheOverrideWinsElseTheFolderBesideTheExecutable)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Resources"));
    const struct {
        QByteArray environment;
        QString expected;
    } cases[] = {
        {"/opt/booth/Resources", QStringLiteral("/opt/booth/Resources")},
        {"", beside}, // unset
    };
    for (const auto &c : cases) {
        ResourcesOverride override(c.environment);
        EXPECT_EQ(resourcesDirectory(), c.expected) << c.environment.constData();
    }
    // The executable found through /proc is the one the application object names.
    EXPECT_EQ(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath(),
              QCoreApplication::applicationDirPath());
}
