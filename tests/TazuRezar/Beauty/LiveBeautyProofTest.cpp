/*
 * Drives a proof request, a JSON file in a private runtime folder, from being claimed by a frame
 * to the evidence written for it. Each test first redirects XDG_RUNTIME_DIR to a fresh folder, and
 * this has to happen before the request path is asked for, since the path is derived from that
 * variable. Most tests then place something at that path and call claim() with a list of faces;
 * one lets LiveBeautyRenderer pick the request up while rendering, and one builds the proof
 * directly, feeds it stages through trace() and closes it with finish(). The variable belongs to
 * the whole process, so these tests cannot share a process with others running at the same time.
 */
#include "Beauty/LiveBeautyProof.h"
#include "Render/RealtimeBeauty.h"
#include "SyntheticFace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A private runtime folder for the test, as the session would have.
struct RuntimeScope {
    QTemporaryDir runtime;
    QTemporaryDir output;
    // Read by the member initialiser, so the old value is saved before the constructor body
    // overwrites it.
    QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    RuntimeScope()
    {
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    // The body runs before the members are destroyed, so the variable no longer points at the
    // temporary folder when that is deleted.
    ~RuntimeScope()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable; either way it
        // ends up unset.
        if (previous.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", previous);
    }
    // Only builds the path and creates nothing, so a test can tell whether the proof made the
    // folder.
    QString out(const QString &name = QStringLiteral("proof")) const { return output.filePath(name); }
};

// Returns void because a fatal gtest assertion needs it; a failure leaves this helper but not the
// calling test. The file is flushed and closed on return, before claim() reads it.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray request(const QJsonObject &o)
{
    return QJsonDocument(o).toJson();
}

QJsonObject object(std::initializer_list<std::pair<const char *, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto &[key, value] : fields)
        o.insert(QString::fromLatin1(key), value);
    return o;
}

// Only the width of the bounds is replaced; the landmarks keep the 0.3 face's positions, so the
// width cases depend on bounds alone.
BeautyFace faceOfWidth(double width, bool open)
{
    BeautyFace f = synthetic::face({400, 400}, 0.5, 0.5, 0.3, open ? 1 : 0);
    f.bounds.setWidth(width);
    return f;
}

} // namespace

TEST(LiveBeautyProof, RequestLivesInThePrivateRuntimeFolder)
{
    RuntimeScope scope;
    const QString url = LiveBeautyProof::requestURL();
    ASSERT_FALSE(url.isEmpty());
    EXPECT_TRUE(url.startsWith(scope.runtime.path() + QStringLiteral("/TazuRezar/tazu-beauty-")));
    struct stat st{};
    // The test never makes this folder, so a successful stat shows that asking for the path
    // created it.
    ASSERT_EQ(::stat(QFile::encodeName(LiveBeautyProof::requestFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A request in the shared temporary folder is not looked at.
    const QString shared = QDir::tempPath() + QStringLiteral("/tazu-beauty-") +
                           QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".request.json");
    // Valid apart from its place: no conditions and an absolute directory, so a claim that looked
    // here would succeed.
    writeFile(shared, request({{QStringLiteral("directory"), scope.out()}}));
    EXPECT_EQ(LiveBeautyProof::claim({}), nullptr);
    EXPECT_TRUE(QFile::exists(shared));
    QFile::remove(shared);
    // A runtime folder open to others is not used.
    ::chmod(QFile::encodeName(LiveBeautyProof::requestFolder()).constData(), 0755);
    // Read and search bits for others are enough for a refusal: the result is an empty path, and
    // the mode is not tightened again.
    EXPECT_TRUE(LiveBeautyProof::requestFolder().isEmpty());
}

TEST(LiveBeautyProof, LinkedOrNonRegularRequestsAreRefused)
{
    RuntimeScope scope;
    const QString url = LiveBeautyProof::requestURL();
    const QString target = scope.output.filePath(QStringLiteral("elsewhere.json"));
    writeFile(target, request({{QStringLiteral("directory"), scope.out()}}));
    ASSERT_TRUE(QFile::link(target, url));
    EXPECT_EQ(LiveBeautyProof::claim({}), nullptr);
    // The target could be claimed as a regular file; that it survives, with no output folder made,
    // shows the link was not followed.
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QDir(scope.out()).exists());
    // Removes the link itself, not its target, which frees the name for the directory below.
    QFile::remove(url);
    ASSERT_TRUE(QDir().mkdir(url));
    EXPECT_EQ(LiveBeautyProof::claim({}), nullptr);
    QDir().rmdir(url);
}

TEST(LiveBeautyProof, ConditionsOfARequest)
{
    RuntimeScope scope;
    const QString url = LiveBeautyProof::requestURL();
    struct Case {
        const char *name;
        QJsonObject request;
        QList<BeautyFace> faces;
        bool claimed;
    };
    const QString dir = scope.out();
    // The width limit is inclusive: 0.3 against 0.3 is claimed, 0.25 is not, and an integer 1
    // works like 1.0. A condition of the wrong type is ignored, so even an empty face list passes.
    // In the last case 0.4 meets only the width and 0.2 only the open mouth; one face must meet
    // both.
    const std::vector<Case> cases{
        {"open mouth asked, all closed", object({{"requireOpenMouth", true}, {"directory", dir}}), {faceOfWidth(0.3, false)}, false},
        {"open mouth asked, one open", object({{"requireOpenMouth", true}, {"directory", dir}}), {faceOfWidth(0.3, false), faceOfWidth(0.3, true)}, true},
        {"open mouth of the wrong type", object({{"requireOpenMouth", QStringLiteral("yes")}, {"directory", dir}}), {}, true},
        {"width 0.3, face 0.25", object({{"minimumFaceWidth", 0.3}, {"directory", dir}}), {faceOfWidth(0.25, false)}, false},
        {"width 0.3, face 0.3", object({{"minimumFaceWidth", 0.3}, {"directory", dir}}), {faceOfWidth(0.3, false)}, true},
        {"integer 1, face 0.99", object({{"minimumFaceWidth", 1}, {"directory", dir}}), {faceOfWidth(0.99, false)}, false},
        {"integer 1, face 1.0", object({{"minimumFaceWidth", 1}, {"directory", dir}}), {faceOfWidth(1.0, false)}, true},
        {"width and open mouth on the same face", object({{"minimumFaceWidth", 0.3}, {"requireOpenMouth", true}, {"directory", dir}}),
         {faceOfWidth(0.4, false), faceOfWidth(0.2, true)}, false},
    };
    for (const Case &c : cases) {
        writeFile(url, request(c.request));
        const auto proof = LiveBeautyProof::claim(c.faces);
        EXPECT_EQ(proof != nullptr, c.claimed) << c.name;
        // A request whose conditions are not met stays for a later frame; a claimed one is used
        // up.
        EXPECT_EQ(QFile::exists(url), !c.claimed) << c.name;
        if (proof) {
            EXPECT_EQ(proof->directory(), dir) << c.name;
        }
        QFile::remove(url);
    }
    // Nothing is left behind by a claim.
    EXPECT_EQ(QDir(LiveBeautyProof::requestFolder()).entryList(QDir::Files).size(), 0);
}

TEST(LiveBeautyProof, RelativeDirectoryAndMalformedRequests)
{
    RuntimeScope scope;
    const QString url = LiveBeautyProof::requestURL();
    writeFile(url, request({{QStringLiteral("directory"), QStringLiteral("relative/out")}}));
    EXPECT_EQ(LiveBeautyProof::claim({}), nullptr);
    // A readable request with a relative directory is consumed although it yields no proof, unlike
    // the malformed one below, which stays in place through repeated claims.
    EXPECT_FALSE(QFile::exists(url));
    EXPECT_EQ(QDir(LiveBeautyProof::requestFolder()).entryList(QDir::Files).size(), 0);
    EXPECT_FALSE(QDir(QStringLiteral("relative")).exists());
    writeFile(url, "{ not json");
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(LiveBeautyProof::claim({}), nullptr);
    EXPECT_TRUE(QFile::exists(url));
}

TEST(LiveBeautyProof, AFrameWithoutActiveBeautyWritesItsEvidence)
{
    RuntimeScope scope;
    // Neither a nor b exists yet, so the proof has to create the whole path.
    writeFile(LiveBeautyProof::requestURL(), request({{QStringLiteral("directory"), scope.out(QStringLiteral("a/b"))}}));
    LiveBeautyRenderer renderer;
    QImage frame(640, 360, QImage::Format_RGB32);
    frame.fill(QColor(120, 110, 100));
    ColorPreset preset;
    preset.exposure = 0.4;
    renderer.render(frame, preset);
    const QDir out(scope.out(QStringLiteral("a/b")));
    QStringList files = out.entryList(QDir::Files);
    files.sort();
    // Comparing the full list also rules out stage images and an error.txt.
    EXPECT_EQ(files, (QStringList{QStringLiteral("complete.json"), QStringLiteral("display.png"),
                                  QStringLiteral("preset.json"), QStringLiteral("raw.png")}));
    struct stat st{};
    ::stat(QFile::encodeName(out.path()).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QFile summary(out.filePath(QStringLiteral("complete.json")));
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(summary.readAll()).object();
    EXPECT_EQ(o.value(QStringLiteral("faces")).toArray().size(), 0);
    EXPECT_EQ(o.value(QStringLiteral("pid")).toInteger(), QCoreApplication::applicationPid());
    // The default of true makes a missing or non-boolean value fail, so the key must be present
    // and false.
    EXPECT_FALSE(o.value(QStringLiteral("studioLight")).toBool(true));
    EXPECT_FALSE(o.value(QStringLiteral("portraitEffect")).toBool(true));
    EXPECT_FALSE(o.contains(QStringLiteral("backgroundReplacement")));
    EXPECT_EQ(o.value(QStringLiteral("version")).toString(), appVersionShort());
    EXPECT_TRUE(o.value(QStringLiteral("source")).isString());
    // A second frame finds no request.
    EXPECT_EQ(LiveBeautyProof::claim({}), nullptr);
}

TEST(LiveBeautyProof, StagesAreWrittenByLabel)
{
    RuntimeScope scope;
    QDir().mkpath(scope.out());
    // Built directly, without a request, which is why the test makes the folder itself.
    LiveBeautyProof proof(scope.out());
    QImage raw(64, 48, QImage::Format_RGB32);
    raw.fill(Qt::gray);
    proof.trace()(QStringLiteral("01-blemish"), raw);
    proof.trace()(QStringLiteral("12-blush"), raw);
    const BeautyFace face = faceOfWidth(0.3, true);
    // Called after the stages, as it writes the summary that ends the proof.
    proof.finish(raw, raw, ColorPreset(), {face});
    EXPECT_TRUE(QFile::exists(scope.out() + QStringLiteral("/01-blemish.png")));
    EXPECT_TRUE(QFile::exists(scope.out() + QStringLiteral("/12-blush.png")));
    QFile summary(scope.out() + QStringLiteral("/complete.json"));
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    const QJsonObject first =
        QJsonDocument::fromJson(summary.readAll()).object().value(QStringLiteral("faces")).toArray().at(0).toObject();
    EXPECT_TRUE(first.value(QStringLiteral("mouthOpen")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("bounds")).toArray().size(), 4);
    EXPECT_EQ(first.value(QStringLiteral("outerLips")).toArray().size(), 12);
    // A folder that cannot be written gets error.txt instead of the summary.
    LiveBeautyProof broken(QStringLiteral("/nonexistent-folder-for-proof"));
    broken.finish(raw, raw, ColorPreset(), {});
    EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent-folder-for-proof/complete.json")));
}
