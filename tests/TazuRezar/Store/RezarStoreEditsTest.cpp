// The store's named edits of the library (presets, printed sheets, events, capture modes,
// frame templates, the welcome layout, and the upload queue's marks) on temporary storage
// roots: each changes what it says, saves when it says, and nothing else.
#include "StoreTestSupport.h"

#include "RezarCore/WelcomeCanvas.h"

#include <QSignalSpy>

using namespace StoreTest;

namespace {

class StoreEdits : public StoreFixture {
protected:
    // The library as the file holds it now.
    Library written() const { return LibraryFile::read(readBytes(libraryPath())); }
    // A store whose library file could not be read: every save is refused.
    RezarStore &openProtected()
    {
        writeBytes(libraryPath(), "{ not a library");
        RezarStore &s = open();
        EXPECT_FALSE(s.canSave());
        return s;
    }
    static SessionRecord session(const QUuid &eventID, CaptureMode mode = CaptureMode::photo)
    {
        return SessionRecord(QUuid::createUuid(), eventID, mode, QStringLiteral("/tmp/s"), QStringLiteral("/tmp/s/print.jpg"),
                             {}, Paper::postcard, std::nullopt, std::nullopt, std::nullopt);
    }
    // Puts sessions into the store's library (and saves it, as a finished session would be).
    static void seed(RezarStore &s, const QList<SessionRecord> &records)
    {
        Library library = s.library();
        library.sessions = records;
        s.setLibrary(library);
        ASSERT_TRUE(s.save());
    }
    static const SessionRecord &stored(const RezarStore &s, const QUuid &id)
    {
        for (const SessionRecord &record : s.library().sessions) {
            if (record.id == id)
                return record;
        }
        static const SessionRecord none;
        ADD_FAILURE() << "no stored session " << uuidText(id).toStdString();
        return none;
    }
};

// ---- Presets

TEST_F(StoreEdits, ApplyPresetAddsACopyEveryTimeAndMakesItTheEventsPreset)
{
    RezarStore &s = open();
    const qsizetype before = s.library().presets.size();
    ColorPreset draft = s.library().presets.first();
    draft.name = QStringLiteral("Hoàng hôn");
    draft.warmth = 5200;
    const ColorPreset first = s.applyPreset(draft);
    const ColorPreset second = s.applyPreset(draft);

    ASSERT_EQ(s.library().presets.size(), before + 2);
    EXPECT_NE(first.id, draft.id);
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(s.library().presets[before].id, first.id);
    EXPECT_EQ(s.library().presets.last().id, second.id);
    EXPECT_EQ(s.library().presets.last().warmth, 5200);
    // The preset the draft was loaded from is not touched.
    EXPECT_EQ(s.library().presets.first().id, draft.id);
    EXPECT_NE(s.library().presets.first().warmth, 5200);
    EXPECT_EQ(s.currentEvent().settings.presetID, second.id);
    EXPECT_EQ(s.preset().id, second.id);
    EXPECT_EQ(s.notice(), QStringLiteral("Đã áp dụng preset Hoàng hôn cho ảnh của sự kiện."));
    const Library file = written();
    EXPECT_EQ(file.presets.size(), before + 2);
    EXPECT_EQ(file.events[0].settings.presetID, second.id);
}

TEST_F(StoreEdits, ApplyPresetStaysAppliedWhenTheSaveIsRefused)
{
    RezarStore &s = openProtected();
    const ColorPreset copy = s.applyPreset(s.library().presets.first());
    EXPECT_EQ(s.preset().id, copy.id);
    EXPECT_EQ(s.error(), QStringLiteral("Thư viện đang ở chế độ bảo vệ vì lỗi đọc dữ liệu. Hãy khôi phục bản sao lưu."));
    EXPECT_EQ(s.notice(), QStringLiteral("Đã áp dụng preset ") + copy.name + QStringLiteral(" cho ảnh của sự kiện."));
}

// ---- Printed sheets

TEST_F(StoreEdits, BookSheetsCountsThemOnTheSessionAndTakesThemOffThePaper)
{
    struct Case {
        const char *name;
        bool known;        // the id names a stored session
        bool givenID;
        bool counting;     // the event counts its paper
        qint64 printJobs;  // on the session afterwards
        qint64 paper;      // left afterwards (of 10)
        int saves;
    };
    const Case cases[] = {
        {"stored session, counted paper", true, true, true, 3, 7, 2},
        {"stored session, paper not counted", true, true, false, 3, 10, 1},
        {"session deleted meanwhile", false, true, true, 0, 7, 1},
        {"no session", false, false, true, 0, 7, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        QDir(root()).removeRecursively();
        RezarStore &s = open();
        s.setEventSetting(&EventSettings::trackPaper, c.counting);
        s.setEventSetting(&EventSettings::paperRemaining, qint64(10));
        SessionRecord record = session(s.currentEvent().id);
        record.printJobs = 0;
        seed(s, {record});
        const int savesBefore = s.saveCount();
        const std::optional<QUuid> id = c.givenID ? std::optional(c.known ? record.id : QUuid::createUuid()) : std::nullopt;

        const std::optional<SessionRecord> booked = s.bookSheets(id, 3);
        EXPECT_EQ(booked.has_value(), c.known);
        if (booked) {
            EXPECT_EQ(booked->printJobs, 3);
        }
        EXPECT_EQ(stored(s, record.id).printJobs, c.printJobs);
        EXPECT_EQ(s.currentEvent().settings.paperRemaining, c.paper);
        EXPECT_EQ(s.saveCount() - savesBefore, c.saves);
        EXPECT_EQ(written().sessions[0].printJobs, c.printJobs);
    }
}

TEST_F(StoreEdits, BookedSheetsStayInMemoryWhenTheSaveIsRefused)
{
    RezarStore &s = openProtected();
    SessionRecord record = session(s.currentEvent().id);
    Library library = s.library();
    library.sessions = {record};
    s.setLibrary(library);
    EXPECT_EQ(s.bookSheets(record.id, 2)->printJobs, 2);
    EXPECT_EQ(stored(s, record.id).printJobs, 2);
    EXPECT_TRUE(s.error().has_value());
}

// ---- Events, capture modes

TEST_F(StoreEdits, SelectEventSavesAlsoWhenItWasOpen)
{
    RezarStore &s = open();
    const QUuid first = s.currentEvent().id;
    s.newEvent(QStringLiteral("Tiệc Lan"), {}, Timestamp::now(), {}, {}, {}, false);
    ASSERT_NE(s.currentEvent().id, first);
    int saves = s.saveCount();
    s.selectEvent(first);
    EXPECT_EQ(s.currentEvent().id, first);
    EXPECT_EQ(written().selectedEventID, first);
    EXPECT_EQ(s.saveCount(), saves + 1);
    saves = s.saveCount();
    s.selectEvent(first);
    EXPECT_EQ(s.saveCount(), saves + 1);
}

TEST_F(StoreEdits, CaptureModesFollowTheSettingsRuleAndAreSavedAtOnce)
{
    RezarStore &s = open();
    s.setEventSetting(&EventSettings::defaultMode, CaptureMode(CaptureMode::gif));
    const EventSettings expected = setCaptureMode(s.currentEvent().settings, CaptureMode::gif, false);
    s.setCaptureModeEnabled(CaptureMode::gif, false);
    EXPECT_EQ(s.currentEvent().settings, expected);
    EXPECT_FALSE(s.currentEvent().settings.enabledModes.contains(CaptureMode::gif));
    EXPECT_NE(s.currentEvent().settings.defaultMode, CaptureMode::gif);
    EXPECT_FALSE(s.hasPendingSave());
    EXPECT_EQ(written().events[0].settings.enabledModes, expected.enabledModes);

    s.setCaptureModeEnabled(CaptureMode::gif, true);
    EXPECT_EQ(written().events[0].settings.enabledModes.last(), CaptureMode::gif);
}

// ---- Frame templates

TEST_F(StoreEdits, AddTemplateAppendsToTheCurrentEventAndSavesAtOnce)
{
    RezarStore &s = open();
    const qsizetype before = s.currentEvent().templates.size();
    FrameTemplate frame;
    frame.name = QStringLiteral("Khung cưới");
    EXPECT_TRUE(s.addTemplate(frame));
    ASSERT_EQ(s.currentEvent().templates.size(), before + 1);
    EXPECT_EQ(s.currentEvent().templates.last(), frame);
    EXPECT_EQ(written().events[0].templates.last().id, frame.id);

    Library empty = s.library();
    empty.events.clear();
    s.setLibrary(empty);
    const int saves = s.saveCount();
    EXPECT_FALSE(s.addTemplate(FrameTemplate()));
    EXPECT_EQ(s.saveCount(), saves);
}

TEST_F(StoreEdits, EditTemplateChangesOneTemplateAndSavesAsTold)
{
    RezarStore &s = open();
    ASSERT_GE(s.currentEvent().templates.size(), 2);
    const QList<FrameTemplate> before = s.currentEvent().templates;
    QSignalSpy changed(&s, &RezarStore::libraryChanged);

    EXPECT_TRUE(s.editTemplate(1, [](FrameTemplate &t) { t.caption = QStringLiteral("Lan & Minh"); }));
    EXPECT_EQ(s.currentEvent().templates[1].caption, QStringLiteral("Lan & Minh"));
    EXPECT_EQ(s.currentEvent().templates[0], before[0]);
    EXPECT_EQ(changed.count(), 1);
    // Written with the next coalesced save, not at once.
    EXPECT_TRUE(s.hasPendingSave());
    EXPECT_FALSE(QFileInfo::exists(libraryPath()));
    ASSERT_TRUE(s.savePendingChanges());
    EXPECT_EQ(written().events[0].templates[1].caption, QStringLiteral("Lan & Minh"));

    // The canvas editor's steps: stored, and saved when the editor commits.
    EXPECT_TRUE(s.editTemplate(0, [](FrameTemplate &t) { t.enabled = !t.enabled; }, RezarStore::TemplateSave::byCaller));
    EXPECT_EQ(s.currentEvent().templates[0].enabled, !before[0].enabled);
    EXPECT_FALSE(s.hasPendingSave());

    changed.clear();
    for (const qsizetype position : {qsizetype(-1), s.currentEvent().templates.size()})
        EXPECT_FALSE(s.editTemplate(position, [](FrameTemplate &t) { t.name.clear(); })) << position;
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(s.hasPendingSave());
}

// ---- The welcome layout

TEST_F(StoreEdits, SaveWelcomeLayoutWritesTheDesignAndNothingElseOfTheDraft)
{
    RezarStore &s = open();
    const RezarEvent event = s.currentEvent();
    EventSettings draft = event.settings;
    WelcomeCanvasLayout layout = WelcomeCanvasLayout::standard(true);
    layout.width = 1e9;   // out of range: the stored layout is the normalised one
    draft.welcomeCanvas = layout;
    draft.welcome = QStringLiteral("Chào mừng đến tiệc cưới");
    draft.subtitle = QStringLiteral("Lan & Minh");
    draft.accent = QStringLiteral("#cf5839");
    draft.logoPath = QStringLiteral("/assets/logo.png");
    draft.backgroundPath = QStringLiteral("/assets/nen.jpg");
    draft.countdown = event.settings.countdown == 3 ? 5 : 3;   // not the editor's to write
    draft.slug = QStringLiteral("khac");

    EXPECT_TRUE(s.saveWelcomeLayout(event.id, draft));
    EventSettings expected = event.settings;
    expected.welcomeCanvas = layout.normalized();
    expected.welcome = draft.welcome;
    expected.subtitle = draft.subtitle;
    expected.accent = QStringLiteral("#cf5839");
    expected.logoPath = draft.logoPath;
    expected.backgroundPath = draft.backgroundPath;
    EXPECT_EQ(s.currentEvent().settings, expected);
    EXPECT_EQ(written().events[0].settings.welcomeCanvas, layout.normalized());
    EXPECT_EQ(written().events[0].settings.countdown, event.settings.countdown);

    const int saves = s.saveCount();
    EXPECT_FALSE(s.saveWelcomeLayout(QUuid::createUuid(), draft));
    EXPECT_EQ(s.saveCount(), saves);
}

TEST_F(StoreEdits, AFailedWelcomeSavePutsTheLibraryBack)
{
    RezarStore &s = openProtected();
    const RezarEvent before = s.currentEvent();
    EventSettings draft = before.settings;
    draft.welcomeCanvas = WelcomeCanvasLayout::standard(false);
    draft.welcome = QStringLiteral("Xin chào");
    QSignalSpy changed(&s, &RezarStore::libraryChanged);
    EXPECT_FALSE(s.saveWelcomeLayout(before.id, draft));
    EXPECT_EQ(s.currentEvent(), before);
    EXPECT_EQ(s.error(), QStringLiteral("Thư viện đang ở chế độ bảo vệ vì lỗi đọc dữ liệu. Hãy khôi phục bản sao lưu."));
    EXPECT_EQ(changed.count(), 2);   // the change, and the way back
}

// ---- The cloud upload queue

TEST_F(StoreEdits, MarkingASharedSessionQueuesItAndKeepsItsRevision)
{
    RezarStore &s = open();
    SessionRecord fresh = session(s.currentEvent().id);
    SessionRecord stamped = session(s.currentEvent().id);
    const QUuid stamp = QUuid::createUuid();
    stamped.cloudRevision = stamp;
    seed(s, {fresh, stamped});

    EXPECT_TRUE(s.markCloudPending(fresh.id));
    EXPECT_TRUE(s.markCloudPending(stamped.id));
    EXPECT_TRUE(stored(s, fresh.id).cloudPending.value_or(false));
    EXPECT_TRUE(stored(s, fresh.id).cloudRevision.has_value());
    EXPECT_EQ(stored(s, stamped.id).cloudRevision, stamp);
    EXPECT_TRUE(written().sessions[0].cloudPending.value_or(false));

    const int saves = s.saveCount();
    EXPECT_FALSE(s.markCloudPending(QUuid::createUuid()));
    EXPECT_EQ(s.saveCount(), saves);
}

TEST_F(StoreEdits, AnUploadsEndIsRecordedAndSaved)
{
    RezarStore &s = open();
    SessionRecord record = session(s.currentEvent().id);
    seed(s, {record});
    ASSERT_TRUE(s.markCloudPending(record.id));

    const Timestamp at = Timestamp::now();
    s.recordUploadFailure(record.id, QStringLiteral("mất mạng"), at);
    SessionRecord expected = stored(s, record.id);
    EXPECT_EQ(expected.shareError, QStringLiteral("mất mạng"));
    EXPECT_EQ(expected.cloudRetryCount, 1);
    ASSERT_TRUE(expected.cloudRetryAt.has_value());
    EXPECT_GT(*expected.cloudRetryAt, at);
    EXPECT_EQ(written().sessions[0].cloudRetryCount, 1);

    s.recordUploadSuccess(record.id, QStringLiteral("https://example.net/s/1"));
    const SessionRecord &shared = stored(s, record.id);
    EXPECT_EQ(shared.shareURL, QStringLiteral("https://example.net/s/1"));
    EXPECT_FALSE(shared.cloudPending.value_or(false));
    EXPECT_EQ(written().sessions[0].shareURL, QStringLiteral("https://example.net/s/1"));
}

TEST_F(StoreEdits, TheServicesStartQueuesAgainOnlyTheFailedUploadsThatCanStillShare)
{
    RezarStore &s = open();
    ASSERT_TRUE(RezarStore::isNuvoGateway(s.currentEvent().settings.cloudURL));
    const QUuid event = s.currentEvent().id;
    struct Case {
        const char *name;
        SessionRecord record;
        bool queued;
    };
    const auto failed = [&](CaptureMode mode, const QUuid &eventID) {
        SessionRecord record = session(eventID, mode);
        record.shareError = QStringLiteral("hết giờ");
        return record;
    };
    QList<Case> cases{{"failed photo", failed(CaptureMode::photo, event), true},
                      {"failed photo of an event that is gone", failed(CaptureMode::photo, QUuid::createUuid()), true},
                      {"never tried", session(event), false},
                      {"demo", failed(CaptureMode::photo, event), false},
                      {"shared since", failed(CaptureMode::photo, event), false},
                      {"video at the gallery service", failed(CaptureMode::video, event), false}};
    cases[3].record.demo = true;
    cases[4].record.shareURL = QStringLiteral("https://example.net/s/2");
    QList<SessionRecord> records;
    for (const Case &c : std::as_const(cases))
        records.append(c.record);
    seed(s, records);

    int saves = s.saveCount();
    EXPECT_TRUE(s.requeueFailedUploads());
    EXPECT_EQ(s.saveCount(), saves + 1);
    for (const Case &c : std::as_const(cases))
        EXPECT_EQ(stored(s, c.record.id).cloudPending.value_or(false), c.queued) << c.name;
    EXPECT_TRUE(written().sessions[0].cloudPending.value_or(false));

    // Queued already: nothing more to queue, nothing written.
    saves = s.saveCount();
    EXPECT_FALSE(s.requeueFailedUploads());
    EXPECT_EQ(s.saveCount(), saves);
}

TEST_F(StoreEdits, TheNetworksReturnEndsTheWaitsInMemoryOnly)
{
    RezarStore &s = open();
    const Timestamp later = Timestamp::fromUnixSeconds(Timestamp::now().unixSeconds() + 600);
    SessionRecord waiting = session(s.currentEvent().id);
    waiting.cloudPending = true;
    waiting.cloudRetryAt = later;
    SessionRecord notQueued = session(s.currentEvent().id);
    notQueued.cloudRetryAt = later;
    seed(s, {waiting, notQueued});
    const int saves = s.saveCount();
    QSignalSpy changed(&s, &RezarStore::libraryChanged);

    EXPECT_TRUE(s.clearUploadRetryTimes());
    EXPECT_FALSE(stored(s, waiting.id).cloudRetryAt.has_value());
    EXPECT_EQ(stored(s, notQueued.id).cloudRetryAt, later);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(s.saveCount(), saves);
    EXPECT_FALSE(s.hasPendingSave());
    EXPECT_FALSE(s.clearUploadRetryTimes());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(StoreEdits, TryingAgainQueuesTheCurrentEventsUnsharedSessions)
{
    RezarStore &s = open();
    const QUuid current = s.currentEvent().id;
    SessionRecord waiting = session(current);
    waiting.cloudPending = true;
    waiting.cloudRetryAt = Timestamp::fromUnixSeconds(Timestamp::now().unixSeconds() + 600);
    SessionRecord failed = session(current);
    failed.shareError = QStringLiteral("lỗi");
    SessionRecord shared = session(current);
    shared.shareURL = QStringLiteral("https://example.net/s/3");
    SessionRecord demo = session(current);
    demo.demo = true;
    SessionRecord video = session(current, CaptureMode::video);
    SessionRecord elsewhere = session(QUuid::createUuid());
    seed(s, {waiting, failed, shared, demo, video, elsewhere});

    EXPECT_TRUE(s.requeueCloudUploads());
    for (const auto &[record, queued] : {std::pair{&waiting, true}, std::pair{&failed, true}, std::pair{&shared, false},
                                         std::pair{&demo, false}, std::pair{&video, false}, std::pair{&elsewhere, false}}) {
        EXPECT_EQ(stored(s, record->id).cloudPending.value_or(false), queued) << uuidText(record->id).toStdString();
        if (queued) {
            EXPECT_FALSE(stored(s, record->id).cloudRetryAt.has_value());
        }
    }
    EXPECT_TRUE(written().sessions[1].cloudPending.value_or(false));

    store.reset();
    EXPECT_FALSE(openProtected().requeueCloudUploads());
}

TEST_F(StoreEdits, AStoppedShareRenewsTheRevisionOfAQueuedSessionOnly)
{
    RezarStore &s = open();
    SessionRecord queued = session(s.currentEvent().id);
    queued.cloudPending = true;
    queued.cloudRevision = QUuid::createUuid();
    SessionRecord shared = queued;
    shared.id = QUuid::createUuid();
    shared.shareURL = QStringLiteral("https://example.net/s/4");
    SessionRecord idle = session(s.currentEvent().id);
    idle.cloudRevision = QUuid::createUuid();
    seed(s, {queued, shared, idle});

    s.renewUploadRevision(queued.id);
    EXPECT_NE(stored(s, queued.id).cloudRevision, queued.cloudRevision);
    EXPECT_EQ(written().sessions[0].cloudRevision, stored(s, queued.id).cloudRevision);
    const int saves = s.saveCount();
    s.renewUploadRevision(shared.id);
    s.renewUploadRevision(idle.id);
    EXPECT_EQ(stored(s, shared.id).cloudRevision, shared.cloudRevision);
    EXPECT_EQ(stored(s, idle.id).cloudRevision, idle.cloudRevision);
    EXPECT_EQ(s.saveCount(), saves);
}

// ---- Albums

TEST_F(StoreEdits, ASynchronisedAlbumIsLinkedToTheFirstGatewayEventOfItsSlug)
{
    FakeSecretsScope fake;
    RezarStore &s = open();
    s.setEventSetting(&EventSettings::slug, QStringLiteral("tiec-lan"));
    s.setEventSetting(&EventSettings::cloudURL, QStringLiteral("https://photos.example.org"));
    const QUuid elsewhere = s.currentEvent().id;
    s.newEvent(QStringLiteral("Tiệc Lan"), {}, Timestamp::now(), QStringLiteral("tiec-lan"), {}, {}, false);
    const QUuid gateway = s.currentEvent().id;
    s.setEventSetting(&EventSettings::cloudEnabled, false);
    s.setEventSetting(&EventSettings::ftpUsername, QStringLiteral("cu"));
    s.newEvent(QStringLiteral("Tiệc Lan 2"), {}, Timestamp::now(), QStringLiteral("tiec-lan"), {}, {}, false);
    const QUuid second = s.currentEvent().id;
    const auto eventOf = [&](const QUuid &id) {
        for (const RezarEvent &e : s.library().events) {
            if (e.id == id)
                return e;
        }
        return RezarEvent();
    };
    const RezarEvent secondBefore = eventOf(second);
    const RezarEvent elsewhereBefore = eventOf(elsewhere);

    s.linkSyncedAlbum(QStringLiteral("tiec-lan"), QStringLiteral("tok"), QString(), QStringLiteral("mk"));
    const RezarEvent linked = eventOf(gateway);
    EXPECT_EQ(linked.settings.cloudAlbumURL, RezarStore::galleryLink(QStringLiteral("tiec-lan")));
    EXPECT_TRUE(linked.settings.cloudEnabled);
    EXPECT_EQ(linked.settings.eventToken, QStringLiteral("tok"));
    EXPECT_EQ(linked.settings.ftpUsername, QStringLiteral("cu"));   // an empty answer keeps it
    EXPECT_EQ(linked.settings.ftpPassword, QStringLiteral("mk"));
    EXPECT_EQ(eventOf(second), secondBefore);
    EXPECT_EQ(eventOf(elsewhere), elsewhereBefore);
    EXPECT_EQ(fake->items.value(RezarStore::eventTokenAccount(gateway)), QStringLiteral("tok"));

    const int saves = s.saveCount();
    s.linkSyncedAlbum(QStringLiteral("khong-co"), QStringLiteral("tok"), std::nullopt, std::nullopt);
    EXPECT_EQ(s.saveCount(), saves);
}

TEST_F(StoreEdits, OpeningAnAlbumsEventSelectsAndLinksItWithOneSave)
{
    FakeSecretsScope fake;
    fake->items.insert(Secrets::nuvoSession, QStringLiteral("a.b.c"));
    RezarStore &s = open();
    const QUuid first = s.currentEvent().id;
    s.newEvent(QStringLiteral("Khác"), {}, Timestamp::now(), QStringLiteral("khac"), {}, {}, false);
    const RezarStore::KnownNuvoEvent album{QStringLiteral("Album Lan"), QStringLiteral("tiec-lan"), QStringLiteral("tok"),
                                           QStringLiteral("u"), QStringLiteral("p")};
    s.setNuvoAlbums({album});
    const int saves = s.saveCount();
    const QByteArray previous = readBytes(libraryPath());

    s.openAlbumEvent(first, album);
    EXPECT_EQ(s.currentEvent().id, first);
    EXPECT_EQ(s.currentEvent().name, QStringLiteral("Album Lan"));
    EXPECT_EQ(s.currentEvent().settings.slug, QStringLiteral("tiec-lan"));
    EXPECT_TRUE(s.currentEvent().settings.cloudEnabled);
    EXPECT_EQ(s.saveCount(), saves + 1);
    EXPECT_EQ(written().selectedEventID, first);
    // The backup is the library from before the opening.
    EXPECT_EQ(readBytes(root() + QStringLiteral("/library.backup.json")), previous);
}

} // namespace
