// Merging chosen clips from the album page, on clips made with FFmpeg in their session
// folders: order, hidden and deleted clips, replacing a file, failures, refused paths.

#include "TazuRezar/Album/AlbumPageTestSupport.h"

#include "Album/AlbumView.h"
#include "Album/AlbumViewMerge.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "Imaging/ImagingVideo.h"

#include <QDir>
#include <QScrollArea>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs the page's merge from choosing clips to the finished film and checks what the user and the
// disk are left with. Each test adds sessions to the store, chooses their clips on the page and
// hands a target path to mergeInto(), which answers the save panel through saveTarget and waits
// for the page to be idle. The outcome is then read from the store's error and notice, the
// recorded panel and open calls, and the files in `out`. The page refers to the store, so it is
// made after the store and destroyed before it.
class ClipMergeTest : public AlbumTest::AlbumStore {
protected:
    void SetUp() override
    {
        AlbumStore::SetUp();
        // An ASSERT in the base SetUp() leaves only that function, so the failure has to be asked
        // for here; otherwise the page would be built on a store that may not exist.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(out.isValid());
        page = std::make_unique<AlbumView>(*store, nullptr);
    }
    void TearDown() override
    {
        // The page goes first because it was built on a reference to the store, which the base
        // class then takes down.
        page.reset();
        AlbumStore::TearDown();
    }
    // Merges from the page into `target`; waits until the page is idle again.
    void mergeInto(const QString &target)
    {
        // The panel's answer has to be in place before merge() asks for it.
        saveTarget = target;
        page->merge();
        // Two minutes at most, as real films are encoded. A timeout leaves only this helper; the
        // calling test goes on to its own checks.
        ASSERT_TRUE(waitUntil([&] { return !page->merging(); }, 120000));
    }
    QStringList hiddenFiles() const
    {
        // Names that begin with a dot are left out of a listing unless QDir::Hidden is given, so
        // without the flag this would come back empty even with a film left behind.
        return QDir(out.path()).entryList({u".tazu-*"_s}, QDir::Files | QDir::Hidden);
    }
    static QColor firstFrameColour(const QString &path)
    {
        const QImage frame = VideoTools::thumbnail(path);
        // One pixel from the middle stands for the whole clip, since the test clips are filled
        // with one colour. An unreadable film gives an invalid colour, which near() refuses.
        return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }

    // A folder apart from the storage root, so targets in it are allowed and its hidden files can
    // only come from a merge.
    QTemporaryDir out;
    std::unique_ptr<AlbumView> page;
};

bool near(const QColor &a, const QColor &b)
{
    // Encoding shifts colours a little, so the three channel differences are added up and may
    // reach 59. The test colours lie far apart: red (208, 32, 32) against green (32, 176, 48)
    // gives 176 + 144 + 16 = 336. The isValid() check matters because an invalid colour reads as
    // black and could pass for a dark one.
    return a.isValid() && std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
}

TEST_F(ClipMergeTest, ClipsGoInRecordingOrderEqualTimesKeepingTheAlbumOrder)
{
    const QColor red(0xD0, 0x20, 0x20), green(0x20, 0xB0, 0x30), blue(0x20, 0x40, 0xD0);
    // Added first although its time is the latest, 60 against 0 for the other two, so the order of
    // adding cannot pass for the order of recording. Each clip has its own colour to be known by
    // in the film.
    const SessionRecord late = addSession(CaptureMode::guestbook, 60, u"Mười giờ"_s, {true, false, false, red});
    const SessionRecord early = addSession(CaptureMode::guestbook, 0, u"Chín giờ"_s, {true, false, false, green});
    const SessionRecord sameTime = addSession(CaptureMode::video, 0, u"Cũng chín giờ"_s, {true, false, false, blue});
    // Chosen in reverse order.
    for (const SessionRecord &r : {late, sameTime, early})
        page->setClipChosen(r.id, true);
    // The order is checked on its own before anything is encoded, so a sorting mistake shows up
    // apart from a failed merge.
    const QList<SessionRecord> ordered = ClipMerge::orderedClips(store->sessions(), page->clips());
    ASSERT_EQ(ordered.size(), 3);
    EXPECT_EQ(ordered[0].id, early.id);     // equal times: the album's order
    EXPECT_EQ(ordered[1].id, sameTime.id);
    EXPECT_EQ(ordered[2].id, late.id);

    // The film begins with the 09:00 clip; a chosen clip hidden by the filter is merged.
    page->setFilter(u"photo"_s);
    const QString target = out.filePath(u"loi-chuc.mp4"_s);
    mergeInto(target);
    ASSERT_FALSE(store->error()) << store->error()->toStdString();
    // One entry in the list means the panel was asked once; the name it proposes does not depend
    // on the target chosen afterwards.
    EXPECT_EQ(proposedNames, QStringList{u"loi-chuc-tong-hop.mp4"_s});
    EXPECT_EQ(filters, QStringList{u"Video MPEG-4 (*.mp4)"_s});
    EXPECT_EQ(store->notice(), u"Đã ghép 3 clip thành MP4 720p."_s);
    EXPECT_EQ(opened, QStringList{target});
    // Green is the colour of `early`, so the first frame tells that the film follows the sorted
    // order and not the order of choosing, which began with the red clip.
    EXPECT_TRUE(near(firstFrameColour(target), green)) << firstFrameColour(target).name().toStdString();
    // The film is made under a hidden name beside the target and then moved there, so success
    // leaves no such name behind.
    EXPECT_TRUE(hiddenFiles().isEmpty());
    // The choice stays for another merge.
    EXPECT_EQ(page->clips().size(), 3);
    EXPECT_EQ(page->mergeButton()->label().text, u"Ghép 3 clip…"_s);
    EXPECT_TRUE(page->mergeButton()->isEnabled());
}

TEST_F(ClipMergeTest, AnExistingFileIsReplacedOnSuccessAndKeptOnFailure)
{
    const SessionRecord clip = addSession(CaptureMode::guestbook, 0, u"Lan"_s);
    page->setClipChosen(clip.id, true);
    const QString target = out.filePath(u"phim.mp4"_s);
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old film");
    }
    mergeInto(target);
    ASSERT_FALSE(store->error()) << store->error()->toStdString();
    EXPECT_EQ(store->notice(), u"Đã ghép 1 clip thành MP4 720p."_s);
    // The old content is 8 bytes long, so a size above 1000 can only be the new film.
    EXPECT_GT(QFileInfo(target).size(), 1000);
    EXPECT_TRUE(hiddenFiles().isEmpty());

    // A clip file with no video in it: the merge fails, the film there stays as it was.
    const QByteArray before = [&] {
        // The good film of the first merge, byte for byte; it is what the failing merge below has
        // to leave in place.
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    {
        QFile broken(clip.output);
        // The record and the path stay valid and only the content is spoiled, so the failure comes
        // from reading the clip and not from the checks on its path.
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a film");
    }
    // The first merge left its success notice. It is cleared so that the empty notice below shows
    // that the failure announced nothing.
    store->setNotice(QString());
    mergeInto(target);
    ASSERT_TRUE(store->error());
    EXPECT_EQ(store->notice(), QString());
    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    // A merge that fails while the film is being made also removes its hidden file, unlike one
    // whose finished film cannot be moved (AFailedMoveLeavesTheHiddenFilmBesideTheTarget).
    EXPECT_TRUE(hiddenFiles().isEmpty());
}

TEST_F(ClipMergeTest, DeletedClipsAreSkippedAndNothingLeftIsAnError)
{
    // Not chosen yet, so the first merge has only the deleted clip to work with.
    const SessionRecord kept = addSession(CaptureMode::guestbook, 0, u"Lan"_s);
    const SessionRecord gone = addSession(CaptureMode::video, 1, u"Minh"_s);
    page->setClipChosen(gone.id, true);
    store->deleteSession(gone);
    ASSERT_FALSE(stored(gone.id));
    // Still counted by the button, skipped by the merge.
    EXPECT_EQ(page->mergeButton()->label().text, u"Ghép 1 clip…"_s);
    const QString target = out.filePath(u"phim.mp4"_s);
    mergeInto(target);
    // With every chosen clip deleted the merge ends as if nothing had been chosen, and with the
    // same message.
    EXPECT_EQ(store->error().value_or(QString()), u"Chọn ít nhất một video lời chúc."_s);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(hiddenFiles().isEmpty());

    // Cleared so that the check after the second merge speaks of that merge alone.
    store->setError(std::nullopt);
    page->setClipChosen(kept.id, true);
    mergeInto(target);
    ASSERT_FALSE(store->error()) << store->error()->toStdString();
    // The page now holds two chosen ids, the deleted one and `kept`; the notice counts the one
    // clip that was merged.
    EXPECT_EQ(store->notice(), u"Đã ghép 1 clip thành MP4 720p."_s);
}

TEST_F(ClipMergeTest, ACancelledPanelDoesNothing)
{
    const SessionRecord clip = addSession(CaptureMode::guestbook, 0);
    page->setClipChosen(clip.id, true);
    // An empty saveTarget is a panel closed without a choice. merge() is called directly instead
    // of through mergeInto(), so the check that follows sees that no work was started at all.
    saveTarget.reset();
    page->merge();
    EXPECT_FALSE(page->merging());
    EXPECT_FALSE(store->error());
    EXPECT_EQ(store->notice(), QString());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ClipMergeTest, AClipOutsideItsEventFolderIsRefused)
{
    const SessionRecord clip = addSession(CaptureMode::guestbook, 0);
    // A record pointing at a film elsewhere (a copied library, a planted path).
    const QString elsewhere = out.filePath(u"ngoai.mp4"_s);
    // A copy of a film that merges well, so its place is the only thing left to refuse.
    ASSERT_TRUE(QFile::copy(clip.output, elsewhere));
    changeSession(clip.id, [&](SessionRecord &r) { r.output = elsewhere; });
    page->setClipChosen(clip.id, true);
    const QString target = out.filePath(u"phim.mp4"_s);
    mergeInto(target);
    ASSERT_TRUE(store->error());
    EXPECT_TRUE(store->error()->contains(u"nằm ngoài thư mục dữ liệu của sự kiện"_s)) << store->error()->toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(hiddenFiles().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

// The event folders hold the guests' own files: no target there, whichever way it is reached.
TEST_F(ClipMergeTest, ATargetInsideTheEventFoldersIsRefusedAndTheGuestsClipStays)
{
    const SessionRecord clip = addSession(CaptureMode::guestbook, 0, u"Lan"_s);
    const SessionRecord other = addSession(CaptureMode::video, 1, u"Minh"_s);
    const QString events = store->root() + u"/Events"_s;
    const QString sessionFolder = QFileInfo(clip.output).absolutePath();
    // Both links lie in `out`, so their paths do not begin with the storage root as written; only
    // following the link shows where the film would end up.
    ASSERT_TRUE(QFile::link(sessionFolder, out.filePath(u"loi-tat"_s)));
    ASSERT_TRUE(QFile::link(store->root(), out.filePath(u"goc"_s)));
    // The root at the front of the clip's path is replaced by the link to it: <root>/Events/…/clip
    // becomes <out>/goc/Events/…/clip, another path to the same file.
    const QString viaRoot = out.filePath(u"goc"_s) + clip.output.mid(store->root().size());
    // Nine ways to the event folders: existing files, new names at each level, a folder that does
    // not exist yet and so cannot be resolved as a whole, a path with "..", and two links. Each
    // has to give the same refusal.
    const struct {
        const char *what;
        QString target;
    } cases[] = {
        {"the clip's own file", clip.output},
        {"another chosen clip's file", other.output},
        {"a new name in the clip's session folder", sessionFolder + u"/phim.mp4"_s},
        {"the event's folder", QFileInfo(sessionFolder).absolutePath() + u"/phim.mp4"_s},
        {"the events folder itself", events + u"/phim.mp4"_s},
        {"a folder of an event not made yet", events + u"/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u"/a/phim.mp4"_s},
        {"written with \"..\"", sessionFolder + u"/../"_s + QFileInfo(sessionFolder).fileName() + u"/video.mp4"_s},
        {"a link to the session folder", out.filePath(u"loi-tat/video.mp4"_s)},
        {"a link to the storage root", viaRoot},
    };
    const auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray original = bytes(clip.output);
    const QByteArray otherOriginal = bytes(other.output);
    // bytes() gives an empty array for a file it cannot open. With an empty original, a clip that
    // had been deleted would compare as unchanged.
    ASSERT_FALSE(original.isEmpty());
    page->setClipChosen(clip.id, true);
    page->setClipChosen(other.id, true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        store->setError(std::nullopt);
        mergeInto(c.target);
        // The full message, the same in all nine cases; the error was cleared before each one, so
        // it belongs to this target.
        EXPECT_EQ(store->error().value_or(QString()),
                  u"Không lưu được bản ghép vào thư mục dữ liệu của sự kiện, nơi giữ ảnh và video gốc của khách. "
                  u"Hãy chọn nơi lưu khác."_s);
        EXPECT_EQ(bytes(clip.output), original);
        EXPECT_EQ(bytes(other.output), otherOriginal);
        // Not even the hidden temporary film may appear among the guest's files.
        EXPECT_TRUE(QDir(sessionFolder).entryList({u".tazu-*"_s}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(sessionFolder + u"/phim.mp4"_s));
        EXPECT_EQ(store->notice(), QString());
        EXPECT_TRUE(opened.isEmpty());
    }
    EXPECT_FALSE(page->merging());
    // Beside the storage root the same choice merges.
    store->setError(std::nullopt);
    mergeInto(dir.path() + u"/phim.mp4"_s);
    ASSERT_FALSE(store->error()) << store->error()->toStdString();
    EXPECT_EQ(store->notice(), u"Đã ghép 2 clip thành MP4 720p."_s);
}

// A clip that is gone, or that is not a file, inside its folder: told as such.
TEST_F(ClipMergeTest, AMissingOrNonRegularClipIsToldWhatItIs)
{
    // Each case spoils the clip's file in its own way and names the message that must follow; %1
    // is the clip's full path.
    const struct {
        const char *what;
        std::function<void(const QString &)> make;
        QString expected;
    } cases[] = {
        {"removed", [](const QString &path) { ASSERT_TRUE(QFile::remove(path)); },
         u"Không tìm thấy video \"%1\": tệp đã bị xóa hoặc chuyển đi."_s},
        {"a folder in its place",
         [](const QString &path) {
             // The file goes first, as a folder cannot be made where a file of that name stands.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QDir().mkpath(path));
         },
         u"\"%1\" không phải là một tệp video."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new session for each case, since the one before has lost its file.
        const SessionRecord clip = addSession(CaptureMode::guestbook, 0);
        c.make(clip.output);
        page->setClipChosen(clip.id, true);
        store->setError(std::nullopt);
        const QString target = out.filePath(u"phim.mp4"_s);
        mergeInto(target);
        EXPECT_EQ(store->error().value_or(QString()), c.expected.arg(clip.output));
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_TRUE(hiddenFiles().isEmpty());
        // The spoiled clip is taken out of the choice; left in, it would be merged along with the
        // next one and could give its own error in place of the expected one.
        page->setClipChosen(clip.id, false);
    }
}

TEST_F(ClipMergeTest, AFailedMoveLeavesTheHiddenFilmBesideTheTarget)
{
    const SessionRecord clip = addSession(CaptureMode::guestbook, 0);
    page->setClipChosen(clip.id, true);
    // The target is a folder that holds a file: the rename cannot replace it.
    const QString target = out.filePath(u"thu-muc.mp4"_s);
    // mkpath() makes the target itself a folder as well and puts another inside, so it is not
    // empty and a rename cannot take its place.
    ASSERT_TRUE(QDir().mkpath(target + u"/ben-trong"_s));
    mergeInto(target);
    ASSERT_TRUE(store->error());
    EXPECT_EQ(store->notice(), QString());
    EXPECT_TRUE(QFileInfo(target).isDir());
    const QStringList hidden = hiddenFiles();
    // The film was finished and only the move failed, so it is kept under its hidden name instead
    // of being thrown away with the work that went into it.
    ASSERT_EQ(hidden.size(), 1);
    // ".tazu-", a UUID in capitals without braces, in groups of 8, 4, 4, 4 and 12 digits, then
    // ".mp4". The pattern takes no lower-case digits.
    EXPECT_TRUE(QRegularExpression(u"^\\.tazu-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mp4$"_s)
                    .match(hidden.first())
                    .hasMatch())
        << hidden.first().toStdString();
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
