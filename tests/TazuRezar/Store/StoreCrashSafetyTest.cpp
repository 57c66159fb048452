// Crash safety of the library file: a child process saves again and again and is killed
// with SIGKILL at a random moment; the file left behind always loads and holds either the
// old or the new content.
#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

using namespace StoreTest;

namespace {

const char *const childRootVariable = "TAZU_STORE_CRASH_ROOT";

QString nameOfRound(qint64 round)
{
    return QStringLiteral("Lượt lưu ") + QString::number(round);
}

// Runs only as the child of the test below.
TEST(StoreCrashChild, SavesUntilKilled)
{
    const QString root = qEnvironmentVariable(childRootVariable);
    if (root.isEmpty())
        GTEST_SKIP() << "runs as the child of StoreCrashSafety";
    FakeSecretsScope fake;
    RezarStore store(root, false, false, {}, QStringList{QStringLiteral("child")});
    ASSERT_TRUE(store.canSave());
    // A library of some size, so that a write takes a while.
    Library library = store.library();
    for (qsizetype i = library.events.size(); i < 41; ++i)
        library.events.append(RezarEvent(QStringLiteral("Sự kiện ") + QString::number(i)));
    store.setLibrary(library);
    for (qint64 round = 0;; ++round) {
        store.setEventField(&RezarEvent::name, nameOfRound(round));
        if (round == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

TEST(StoreCrashSafety, KilledInTheMiddleOfSavesLeavesALoadableFile)
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childRootVariable), dir.path());
    const QString path = dir.path() + QStringLiteral("/library.json");
    qint64 lastRound = -1;
    for (int kill = 0; kill < 30; ++kill) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StoreCrashChild.SavesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        while (!child.readAllStandardOutput().contains("ready"))
            ASSERT_TRUE(child.waitForReadyRead(20000)) << "child never became ready";
        QThread::msleep(QRandomGenerator::global()->bounded(1, 60));
        child.kill();   // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

        Library library;
        ASSERT_NO_THROW(library = LibraryFile::read(readBytes(path))) << "kill " << kill;
        ASSERT_EQ(library.events.size(), 41);
        const QString name = library.events[0].name;
        ASSERT_TRUE(name.startsWith(QStringLiteral("Lượt lưu "))) << name.toStdString();
        lastRound = name.mid(9).toLongLong();
        EXPECT_GE(lastRound, 0);
        const QString backup = dir.path() + QStringLiteral("/library.backup.json");
        if (QFileInfo::exists(backup)) {
            ASSERT_NO_THROW(LibraryFile::read(readBytes(backup)));
        }
        // A restart reads it in normal mode and clears what the kill left behind.
        RezarStore store(dir.path(), false, false, {}, QStringList{QStringLiteral("parent")});
        ASSERT_TRUE(store.canSave());
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : left)
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "kill " << kill << " left " << name.toStdString();
    }
}

} // namespace
