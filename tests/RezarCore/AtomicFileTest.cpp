#include "RezarCore/AtomicFile.h"

#include "support/FullDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AtomicFile, ReplacesTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.json"));
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    ASSERT_TRUE(writeFileAtomically(path, "new contents"));
    EXPECT_EQ(contents(path), QByteArray("new contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("library.json")});
}

// A full disk must be reported, and the file that was there must stay as it was.
TEST(AtomicFile, AShortWriteIsAFailureAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.json"));
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    AtomicFileWrite result;
    withFullDisk([&] { result = writeFileAtomically(path, QByteArray(64 * 1024, 'x')); });
    EXPECT_EQ(result.status, AtomicFileWrite::cannotWrite);
    EXPECT_EQ(contents(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("library.json")});
}

TEST(AtomicFile, AFolderThatIsMissingCannotBeCreatedIn)
{
    QTemporaryDir dir;
    const AtomicFileWrite result = writeFileAtomically(dir.filePath(QStringLiteral("missing/library.json")), "x");
    EXPECT_EQ(result.status, AtomicFileWrite::cannotCreate);
    EXPECT_FALSE(result.detail.isEmpty());
}

} // namespace
