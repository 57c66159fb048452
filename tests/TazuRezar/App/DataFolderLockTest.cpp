// One booth per data folder, with the real program as child processes on the offscreen
// platform: a second copy on the same folder says so in Vietnamese, exits non-zero and
// leaves the library byte for byte as it was, however old the first copy's lock is; a copy
// on another folder runs beside it; the lock of a copy that was killed is taken over.

#include "App/DataFolderLock.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The booth program on a data folder, on the offscreen platform with the simulated camera.
class Booth {
public:
    explicit Booth(const QString &root) : m_root(root)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TAZU_CAMERA_BACKEND"), QStringLiteral("simulated"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(TAZU_BINARY_DIR "/TazuRezar/TazuRezar"), {QStringLiteral("--data-dir"), root});
    }
    ~Booth()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess &process() { return m_process; }
    // The library file the booth keeps, once it has written one.
    QString library() const
    {
        QDirIterator it(m_root, {QStringLiteral("library.json")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    // Running, holding the folder's lock, with its library on disk.
    bool waitUntilUp()
    {
        const QByteArray pid = QByteArray::number(m_process.processId());
        return QTest::qWaitFor([&] {
            QFile lock(DataFolderLock::lockPath(m_root));
            return m_process.state() == QProcess::Running && lock.open(QIODevice::ReadOnly)
                   && lock.readLine().trimmed() == pid && !library().isEmpty();
        }, 30000);
    }

private:
    QString m_root;
    QProcess m_process;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DataFolderLock, ASecondCopyOnTheSameFolderLeavesTheLibraryAlone)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("data"));
    Booth first(root);
    ASSERT_TRUE(first.waitUntilUp());
    QTest::qWait(500);   // the first copy's start has settled
    const QString library = first.library();
    const QByteArray before = contents(library);
    ASSERT_FALSE(before.isEmpty());
    const QDateTime modified = QFileInfo(library).lastModified();
    // A booth runs for days: an old lock of a running copy is still its lock.
    {
        QFile lock(DataFolderLock::lockPath(root));
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }

    Booth second(root);
    ASSERT_TRUE(second.process().waitForFinished(30000)) << "the second copy kept running";
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.process().exitCode(), 0);
    const QString told = QString::fromUtf8(second.process().readAllStandardError());
    EXPECT_TRUE(told.contains(QStringLiteral("TAZU REZAR đang mở trên thư mục dữ liệu này (") + root
                              + QStringLiteral("). Dùng cửa sổ đang mở, hoặc đóng nó rồi mở lại.")))
        << told.toStdString();
    EXPECT_EQ(contents(library), before);
    EXPECT_EQ(QFileInfo(library).lastModified(), modified);
    EXPECT_EQ(first.process().state(), QProcess::Running);

    // Another data folder is another booth.
    Booth elsewhere(dir.filePath(QStringLiteral("other")));
    EXPECT_TRUE(elsewhere.waitUntilUp());
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(DataFolderLock, TheLockOfACopyThatDiedIsTakenOver)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("data"));
    {
        Booth crashed(root);
        ASSERT_TRUE(crashed.waitUntilUp());
        crashed.process().kill();   // SIGKILL: the lock file stays behind
        ASSERT_TRUE(crashed.process().waitForFinished(5000));
    }
    ASSERT_TRUE(QFile::exists(DataFolderLock::lockPath(root)));
    Booth next(root);
    EXPECT_TRUE(next.waitUntilUp());
    QTest::qWait(500);
    EXPECT_EQ(next.process().state(), QProcess::Running);
}
