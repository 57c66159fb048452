#include "RezarCore/CameraPrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

unsigned modeOf(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0xFFFF;
}

// XDG_RUNTIME_DIR pointed at a folder of the test for the test's length.
class RuntimeDir {
public:
    explicit RuntimeDir(const QString &path) : m_previous(qgetenv("XDG_RUNTIME_DIR")), m_had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", path.toUtf8());
    }
    ~RuntimeDir()
    {
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    QByteArray m_previous;
    bool m_had;
};

TEST(CameraPrivateFolder, LivesInThePrivateRuntimeFolder)
{
    QTemporaryDir runtime;
    ASSERT_EQ(::chmod(runtime.path().toUtf8().constData(), 0700), 0);
    RuntimeDir env(runtime.path());
    const auto root = CameraPrivateFolder::root();
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, runtime.path().toStdString() + "/tazu-rezar");
    EXPECT_EQ(modeOf(*root), 0700u);

    const auto inbox = CameraPrivateFolder::folder("tazu-sony-sdk");
    ASSERT_TRUE(inbox);
    EXPECT_EQ(*inbox, *root + "/tazu-sony-sdk");
    EXPECT_EQ(modeOf(*inbox), 0700u);

    // A folder of ours with looser bits is tightened.
    ASSERT_EQ(::chmod(inbox->c_str(), 0755), 0);
    ASSERT_TRUE(CameraPrivateFolder::folder("tazu-sony-sdk"));
    EXPECT_EQ(modeOf(*inbox), 0700u);

    for (const char *bad : {"", ".", "..", "a/b", "../escape"}) {
        std::string why;
        EXPECT_FALSE(CameraPrivateFolder::child(*root, bad, &why)) << bad;
        EXPECT_FALSE(why.empty());
    }
}

TEST(CameraPrivateFolder, NeverFollowsALink)
{
    QTemporaryDir runtime;
    QTemporaryDir elsewhere;
    ASSERT_EQ(::chmod(runtime.path().toUtf8().constData(), 0700), 0);
    RuntimeDir env(runtime.path());
    ASSERT_TRUE(QFile::link(elsewhere.path(), runtime.filePath(QStringLiteral("tazu-rezar"))));
    std::string why;
    EXPECT_FALSE(CameraPrivateFolder::root(&why));
    EXPECT_FALSE(why.empty());

    // A plain file where the folder should be is refused too.
    QFile::remove(runtime.filePath(QStringLiteral("tazu-rezar")));
    QFile file(runtime.filePath(QStringLiteral("tazu-rezar")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(CameraPrivateFolder::root());
}

TEST(CameraPrivateFolder, ARuntimeFolderOthersCanEnterIsNotUsed)
{
    QTemporaryDir shared;
    ASSERT_EQ(::chmod(shared.path().toUtf8().constData(), 0755), 0);
    RuntimeDir env(shared.path());
    const auto root = CameraPrivateFolder::root();
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, "/tmp/tazu-rezar-" + std::to_string(::geteuid()));
    EXPECT_EQ(modeOf(*root), 0700u);
    EXPECT_FALSE(QDir(shared.filePath(QStringLiteral("tazu-rezar"))).exists());
}

} // namespace
