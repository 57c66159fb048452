// Replays the library reader's fuzzing corpus: every file is read without crashing, and
// every library that reads writes out into a document that reads again.
#include "StoreTestSupport.h"

#include <QDirIterator>

using namespace StoreTest;

namespace {

TEST(LibraryCorpus, EveryFileReadsOrIsRefusedAndReadLibrariesRoundTrip)
{
    const QString corpus = QStringLiteral(TAZU_SOURCE_DIR "/tests/fuzz/corpus");
    QDirIterator it(corpus, QDir::Files);
    int files = 0;
    int libraries = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        const QByteArray bytes = readBytes(path);
        try {
            const Library library = LibraryFile::read(bytes);
            ++libraries;
            EXPECT_NO_THROW(LibraryFile::read(LibraryFile::write(library))) << path.toStdString();
        } catch (const DecodingError &) {
        } catch (const CoreError &) {
        }
        const QByteArray clean = LibraryFile::withoutSecrets(bytes);
        EXPECT_FALSE(LibraryFile::holdsSecrets(clean)) << path.toStdString();
    }
    EXPECT_GE(files, 8);
    EXPECT_GE(libraries, 3);
}

TEST(LibraryCorpus, KnownSeedsReadAsExpected)
{
    const QString corpus = QStringLiteral(TAZU_SOURCE_DIR "/tests/fuzz/corpus/");
    for (const char *readable : {"golden.json", "minimal.json", "date-iso.json", "legacy-secrets.json"})
        EXPECT_NO_THROW(LibraryFile::read(readBytes(corpus + QLatin1StringView(readable)))) << readable;
    for (const char *refused : {"version2.json", "date-only.json", "countdown0.json", "truncated.json"})
        EXPECT_ANY_THROW(LibraryFile::read(readBytes(corpus + QLatin1StringView(refused)))) << refused;
    EXPECT_TRUE(LibraryFile::holdsSecrets(readBytes(corpus + QStringLiteral("legacy-secrets.json"))));
}

} // namespace
