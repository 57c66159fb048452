#include "RezarCore/AtomicFile.h"

#include "support/FullDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>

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

// A link named like the file is replaced by the file; what it points to is never written.
TEST(AtomicFile, ReplacesASymbolicLinkNotItsTarget)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere.json"));
    const QString path = dir.filePath(QStringLiteral("library.json"));
    ASSERT_TRUE(writeFileAtomically(target, "precious"));
    ASSERT_TRUE(QFile::link(target, path));
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(contents(path), QByteArray("new"));
    EXPECT_EQ(contents(target), QByteArray("precious"));
}

// Failures of the disk, injected where a disk cannot be made to fail: each is reported in
// the operator's words, and the old file and no temporary file are left.
TEST(AtomicFile, DiskFailuresAreReportedByTheirCause)
{
    struct Case {
        AtomicFileFaults::Step step;
        int error;
        const char *cause;
    };
    const Case cases[] = {
        {AtomicFileFaults::Step::write, ENOSPC, "hết chỗ trống"},
        {AtomicFileFaults::Step::write, EDQUOT, "quota"},
        {AtomicFileFaults::Step::write, EROFS, "chỉ cho phép đọc"},
        {AtomicFileFaults::Step::sync, EIO, "lỗi đọc ghi"},
        {AtomicFileFaults::Step::sync, ENOSPC, "hết chỗ trống"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("library.json"));
        ASSERT_TRUE(writeFileAtomically(path, "old"));
        AtomicFileFaults::set([&](AtomicFileFaults::Step step) { return step == c.step ? c.error : 0; });
        const AtomicFileWrite result = writeFileAtomically(path, "new");
        AtomicFileFaults::set({});
        EXPECT_EQ(result.status, AtomicFileWrite::cannotWrite) << c.cause;
        EXPECT_TRUE(result.detail.contains(QString::fromUtf8(c.cause))) << result.detail.toStdString();
        EXPECT_EQ(contents(path), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("library.json")});
    }
    // The real full disk of the limit helper names its cause too (never "Unknown error").
    QTemporaryDir dir;
    AtomicFileWrite result;
    withFullDisk([&] { result = writeFileAtomically(dir.filePath(QStringLiteral("x")), QByteArray(64 * 1024, 'x')); });
    EXPECT_EQ(result.detail, describeFileError(EFBIG));
}

// Linking a name that already names the same file (the backup after a save that failed
// past its backup step) changes nothing and leaves no temporary name behind.
TEST(AtomicFile, LinkingTheSameFileAgainLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("library.json"));
    const QString backup = dir.filePath(QStringLiteral("library.backup.json"));
    ASSERT_TRUE(writeFileAtomically(library, "v1"));
    ASSERT_TRUE(linkAtomically(library, backup));
    ASSERT_TRUE(linkAtomically(library, backup));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("library.backup.json"), QStringLiteral("library.json")}));
    EXPECT_EQ(contents(backup), QByteArray("v1"));
}

// A replaced file keeps its permission bits: a private (0600) or read-only (0444) file
// stays so after a write.
TEST(AtomicFile, KeepsThePermissionBitsOfTheFileItReplaces)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0444), mode_t(0640), mode_t(0664)}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("library.json"));
        ASSERT_TRUE(writeFileAtomically(path, "old"));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        ASSERT_TRUE(writeFileAtomically(path, "new")) << std::oct << mode;
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(contents(path), QByteArray("new"));
    }
}

// The rename reaches the disk only with its folder: a folder that could not be synced is
// a failed write, not a success, and leaves no temporary.
TEST(AtomicFile, AFolderThatCouldNotBeSyncedIsAFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.json"));
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    AtomicFileFaults::set([](AtomicFileFaults::Step step) { return step == AtomicFileFaults::Step::syncFolder ? EIO : 0; });
    const AtomicFileWrite result = writeFileAtomically(path, "new");
    AtomicFileFaults::set({});
    EXPECT_FALSE(result);
    EXPECT_EQ(result.status, AtomicFileWrite::cannotWrite);
    EXPECT_EQ(result.detail, describeFileError(EIO));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("library.json")});
}

TEST(AtomicFile, TemporaryNamesAreRecognised)
{
    EXPECT_TRUE(isAtomicTemporaryOf(QStringLiteral(".library.json.tmp-a1B2c3"), QStringLiteral("library.json")));
    for (const char *other : {".library.json.tmp-a1B2c", ".library.json.tmp-a1B2c3d", "library.json.tmp-a1B2c3",
                              ".library.backup.json.tmp-a1B2c3", ".library.json.tmp-a1B2c/"})
        EXPECT_FALSE(isAtomicTemporaryOf(QString::fromLatin1(other), QStringLiteral("library.json"))) << other;
}

} // namespace
