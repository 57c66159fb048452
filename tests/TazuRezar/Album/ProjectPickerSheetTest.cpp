// The cloud project picker against the local gateway: the search (case and diacritics
// ignored, the album code never searched), the progress indicator only while no project is
// known, the refresh's sentences with "Thử lại", and a pick that reopens the project's
// event or makes one on the gateway.

#include "Album/AlbumViewProjectPicker.h"

#include "AlbumTestSupport.h"

#include "DesignSystem/StudioDesignButtons.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace AlbumTest;

namespace {

// Fixture for driving one picker at a time. A test first puts the session and the gateway's
// answers in place and then calls present(), because the refresh is already running when present()
// returns. It waits on settled() before it reads shown() or the error line. The store and the
// sharing object come from CloudSheets and outlive a sheet, so what one sheet loaded is still
// known to the next.
struct Picker : CloudSheets {
    WebProjectPickerSheet &present()
    {
        // The new backdrop is built before the assignment destroys the old one. A reference from
        // an earlier present() must not be used after this line, and tests that open several
        // sheets take a new one each time.
        backdrop = std::make_unique<Backdrop>();
        sheet = new WebProjectPickerSheet(*sharing, backdrop.get());
        backdrop->place();
        backdrop->show();
        return *sheet;
    }
    // The names the list shows, in order.
    QStringList shown() const
    {
        QStringList names;
        for (QAbstractButton *row : sheet->rows())
            names.append(row->text());
        return names;
    }
    // True as soon as no refresh runs, whether it succeeded or failed. That is why the waits below
    // mostly join it with a row count or with error().
    bool settled() const { return !sheet->model().loading(); }

    std::unique_ptr<Backdrop> backdrop;
    // Null until the first present(); shown() and settled() dereference it without a check.
    WebProjectPickerSheet *sheet = nullptr;
};

} // namespace

TEST_F(Picker, SearchIgnoresCaseAndDiacriticsButNeverTheAlbumCode)
{
    signIn();
    // The names and codes are chosen to tell rules apart. "hoa" occurs in the name "Hoà Bình" but
    // also in the code "hoa-cuoi" of another album, so a search through codes would give two rows.
    // "Sinhnhật" has no space, which makes it the one name the query " " must drop.
    setAlbums({{QStringLiteral("Hoà Bình"), QStringLiteral("event-hb")},
               {QStringLiteral("Tiệc cưới Lan & Minh"), QStringLiteral("hoa-cuoi")},
               {QStringLiteral("ĐÀ NẴNG Gala"), QStringLiteral("dn")},
               // The same name as typed on another keyboard: decomposed marks.
               {QStringLiteral("Tra\u0300 chie\u0300u"), QStringLiteral("kh")},
               {QStringLiteral("Sinhnhật"), QStringLiteral("sn")}});
    WebProjectPickerSheet &s = present();
    ASSERT_TRUE(waitUntil([&] { return settled() && shown().size() == 5; }));
    // The rows keep the gateway's order, and the decomposed name comes back with the same code
    // points. Folding for the search must not alter what is listed.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Hoà Bình"), QStringLiteral("Tiệc cưới Lan & Minh"),
                                    QStringLiteral("ĐÀ NẴNG Gala"), QStringLiteral("Tra\u0300 chie\u0300u"),
                                    QStringLiteral("Sinhnhật")}));
    // A name's "&" is shown, not taken as the mark of a keyboard shortcut.
    for (QAbstractButton *row : s.rows())
        EXPECT_TRUE(row->shortcut().isEmpty()) << row->text().toStdString();
    backdrop->save(QStringLiteral("picker-list"));

    struct Case {
        QString query;
        QStringList names;
    } cases[] = {
        {QStringLiteral("hoa"), {QStringLiteral("Hoà Bình")}},   // not "hoa-cuoi", an album code
        {QStringLiteral("HOÀ"), {QStringLiteral("Hoà Bình")}},
        {QStringLiteral("Ho\u0300a"), {QStringLiteral("Hoà Bình")}},
        {QStringLiteral("TRÀ"), {QStringLiteral("Tra\u0300 chie\u0300u")}},
        {QStringLiteral("chieu"), {QStringLiteral("Tra\u0300 chie\u0300u")}},
        {QStringLiteral("nang"), {QStringLiteral("ĐÀ NẴNG Gala")}},
        {QStringLiteral("cuoi lan"), {QStringLiteral("Tiệc cưới Lan & Minh")}},
        {QStringLiteral("event"), {}},
        {QStringLiteral("dn"), {}},
        {QStringLiteral(" "), {QStringLiteral("Hoà Bình"), QStringLiteral("Tiệc cưới Lan & Minh"),
                               QStringLiteral("ĐÀ NẴNG Gala"), QStringLiteral("Tra\u0300 chie\u0300u")}},
        {QStringLiteral("bình "), {}},   // not trimmed
        {QString(), {QStringLiteral("Hoà Bình"), QStringLiteral("Tiệc cưới Lan & Minh"), QStringLiteral("ĐÀ NẴNG Gala"),
                     QStringLiteral("Tra\u0300 chie\u0300u"), QStringLiteral("Sinhnhật")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // Starts each query from an empty field, so that the text of the previous case cannot mix
        // with the new one. For the last case, the empty query, clearing is what brings back the
        // five names.
        s.searchField()->clear();
        type(s.searchField(), c.query);
        // The model keeps the query exactly as typed, with its spaces, capitals and combining
        // marks. Folding belongs to the comparison, not to the stored text.
        EXPECT_EQ(s.model().query(), c.query);
        EXPECT_EQ(shown(), c.names);
    }
    s.searchField()->setText(QStringLiteral("hoa"));
    backdrop->save(QStringLiteral("picker-search-hoa"));
    // setText() emits textChanged but not textEdited, so the empty list below also shows that the
    // sheet follows changes made from code.
    s.searchField()->setText(QStringLiteral("xyz"));
    EXPECT_TRUE(shown().isEmpty());
    // A search without a hit is not a failure: the list is empty, yet the error line stays hidden.
    EXPECT_FALSE(s.errorLine()->isVisible());
}

TEST_F(Picker, ProgressShowsOnlyWhileNoProjectIsKnown)
{
    signIn();
    setAlbums({{QStringLiteral("Hoà Bình"), QStringLiteral("hb")}});
    // None known yet: the indicator shows during the refresh and goes with it.
    enqueueSlowAlbums(400, {{QStringLiteral("Hoà Bình"), QStringLiteral("hb")}});
    WebProjectPickerSheet &s = present();
    // Asserted before the indicator is looked at, since its visibility means something here only
    // while the refresh is still open.
    ASSERT_TRUE(s.model().loading());
    EXPECT_TRUE(s.progress()->isVisible());
    backdrop->save(QStringLiteral("picker-loading"));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_FALSE(s.progress()->isVisible());
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Hoà Bình")});

    // Known when the sheet opens: listed at once, no indicator while the refresh runs.
    backdrop.reset();
    // The queued answer holds no album although the gateway's own list still has "Hoà Bình". The
    // row seen right after present() can therefore come only from what the store kept from the
    // first refresh.
    enqueueSlowAlbums(400, {});
    WebProjectPickerSheet &again = present();
    EXPECT_TRUE(again.model().loading());
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Hoà Bình")});
    EXPECT_FALSE(again.progress()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // That refresh found no album: the list empties, with the store's sentence.
    EXPECT_TRUE(shown().isEmpty());
    // The list is empty again at this point, but with no refresh running the indicator has nothing
    // to announce.
    EXPECT_FALSE(again.progress()->isVisible());
    EXPECT_EQ(again.errorLine()->text(), u"Tài khoản chưa có album nào. Tạo album trên web rồi đồng bộ lại.");
}

TEST_F(Picker, RefreshSentencesAndRetry)
{
    struct Case {
        const char *name;
        bool signedIn;
        QList<std::pair<QString, QString>> albums;
        QString error;
    } cases[] = {
        {"not signed in", false, {{QStringLiteral("A"), QStringLiteral("a")}}, QStringLiteral("Vui lòng đăng nhập để xem album.")},
        {"no album", true, {}, QStringLiteral("Tài khoản chưa có album nào. Tạo album trên web rồi đồng bộ lại.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The session lives in the secret store, beyond a single loop turn, so it is removed first
        // and signIn() puts it back just for the case that needs it.
        Secrets::remove(Secrets::nuvoSession);
        if (c.signedIn)
            signIn();
        // The signed-out case has an album on the gateway too. Its empty list then comes from the
        // missing session, not from an account without albums.
        setAlbums(c.albums);
        WebProjectPickerSheet &s = present();
        // The error is part of the wait because the sentence is read straight afterwards; a sheet
        // that had merely stopped loading would not be enough.
        ASSERT_TRUE(waitUntil([&] { return settled() && s.model().error(); }));
        EXPECT_EQ(s.errorLine()->text(), c.error);
        EXPECT_TRUE(s.errorLine()->isVisible());
        EXPECT_TRUE(s.retryButton()->isVisible());
        EXPECT_FALSE(s.progress()->isVisible());
        EXPECT_TRUE(shown().isEmpty());
        backdrop->save(QStringLiteral("picker-") + QString::fromLatin1(c.name).replace(u' ', u'-'));
        // "Thử lại" gives the same answer.
        gateway.clearLog();
        QTest::mouseClick(s.retryButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
        EXPECT_EQ(s.errorLine()->text(), c.error);
        EXPECT_TRUE(shown().isEmpty());
    }
}

TEST_F(Picker, AFailedRefreshThenThuLaiFillsTheList)
{
    signIn();
    setAlbums({{QStringLiteral("Hoà Bình"), QStringLiteral("hb")}, {QStringLiteral("Gala"), QStringLiteral("gala")}});
    LocalGateway::Answer failing;
    failing.status = 503;
    failing.body = "{}";
    // One failing answer is queued in front of the albums set above. The first refresh consumes it
    // and gets the 503, and the retry then reaches the normal list with its two albums.
    gateway.enqueue(QStringLiteral("/api/events"), failing);
    WebProjectPickerSheet &s = present();
    ASSERT_TRUE(waitUntil([&] { return settled() && s.model().error(); }));
    // The HTTP status goes into the sentence, so 503 appears in it as the number the gateway sent.
    EXPECT_EQ(s.errorLine()->text(), u"Không thể tải album của tài khoản (HTTP 503).");
    EXPECT_TRUE(s.retryButton()->isVisible());
    EXPECT_TRUE(shown().isEmpty());
    backdrop->save(QStringLiteral("picker-failed"));
    QTest::mouseClick(s.retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return settled() && shown().size() == 2; }));
    // Success has to clear the earlier error in the model as well, otherwise the old sentence and
    // the retry button would stay beside a filled list.
    EXPECT_FALSE(s.model().error());
    EXPECT_FALSE(s.errorLine()->isVisible());
    EXPECT_FALSE(s.retryButton()->isVisible());
}

TEST_F(Picker, APickReopensTheProjectsEventOrLandsANewOneOnTheGateway)
{
    setAlbums({{QStringLiteral("Hoà Bình"), QStringLiteral("hoa-binh")}, {QStringLiteral("Gala"), QStringLiteral("gala")}});
    // This Mac already has the event of "Hoà Bình" (on the gateway), and another one open
    // that uploads to a self-hosted server.
    changeOpenEvent([&](RezarEvent &e) {
        // The event's name differs from the project's title, so a match can only come from the
        // gateway address and the slug "hoa-binh". After the pick the event carries the title "Hoà
        // Bình".
        e.name = QStringLiteral("Hoà Bình cũ");
        e.settings.cloudURL = cloudGatewayBaseURL();
        e.settings.slug = QStringLiteral("hoa-binh");
    });
    // Read before newEvent() makes another event the current one; afterwards currentEvent() would
    // give the id of "Riêng".
    const QUuid existing = store->currentEvent().id;
    store->newEvent(QStringLiteral("Riêng"), {}, Timestamp::now(), QStringLiteral("rieng"), {}, {}, false);
    changeOpenEvent([](RezarEvent &e) { e.settings.cloudURL = QStringLiteral("https://photos.example"); });
    const QUuid selfHosted = store->currentEvent().id;
    signIn();

    struct Case {
        QString name;
        bool makesEvent;
    } cases[] = {{QStringLiteral("Hoà Bình"), false}, {QStringLiteral("Gala"), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Both the page and the selection are put back before each pick. Without that, the second
        // case would start on the events page with the first project open, and the checks on
        // page() and currentEvent() would prove less.
        store->setPage(RezarStore::Page::start);
        Library library = store->library();
        library.selectedEventID = selfHosted;
        store->setLibrary(library);
        const qsizetype before = store->library().events.size();
        WebProjectPickerSheet &s = present();
        ASSERT_TRUE(waitUntil([&] { return settled() && shown().size() == 2; }))
            << s.model().error().value_or(QStringLiteral("-")).toStdString() << " " << shown().join(u',').toStdString();
        QSignalSpy closed(&s, &AlbumSheet::closeRequested);
        // shown() walks rows() in order, so the index of a name in one is the index of its button
        // in the other. The wait above has made sure that both rows exist.
        QTest::mouseClick(s.rows()[int(shown().indexOf(c.name))], Qt::LeftButton);
        EXPECT_EQ(closed.size(), 1);
        EXPECT_EQ(store->page(), RezarStore::Page::events);
        // Read directly after the click, with no wait: reopening or making the event is finished
        // when the click returns.
        const RezarEvent open = store->currentEvent();
        EXPECT_EQ(open.name, c.name);
        EXPECT_TRUE(RezarStore::isNuvoGateway(open.settings.cloudURL));
        EXPECT_TRUE(open.settings.cloudEnabled);
        // The slug agrees with the gateway's code, for example "Hoà Bình" gives "hoa-binh" and the
        // token "token-hoa-binh". The setup above gave the event no token, so the pick has to
        // bring it.
        EXPECT_EQ(open.settings.slug, RezarStore::slugify(c.name));
        EXPECT_EQ(open.settings.eventToken, QStringLiteral("token-") + open.settings.slug);
        if (c.makesEvent) {
            EXPECT_EQ(store->library().events.size(), before + 1);
        } else {
            EXPECT_EQ(store->library().events.size(), before);
            // The same id, not just an equal name: the event was reopened and not replaced by a
            // copy.
            EXPECT_EQ(open.id, existing);
            EXPECT_EQ(store->notice(), u"Đã mở dự án 'Hoà Bình'.");
        }
        // The self-hosted event that was open is left as it was.
        for (const RezarEvent &e : store->library().events) {
            if (e.id == selfHosted)
                EXPECT_EQ(e.settings.cloudURL, u"https://photos.example");
        }
    }
    // Picking again makes nothing more: the new event is found on the gateway now.
    const qsizetype count = store->library().events.size();
    WebProjectPickerSheet &s = present();
    ASSERT_TRUE(waitUntil([&] { return settled() && shown().size() == 2; }));
    // Row 1 is "Gala", second in the gateway's order, for which the loop above made an event.
    QTest::mouseClick(s.rows()[1], Qt::LeftButton);
    EXPECT_EQ(store->library().events.size(), count);
}

// A project without a title is listed under its code, and picking it makes an event of that
// name (an event cannot be nameless).
TEST_F(Picker, AProjectWithoutATitleIsListedAndOpenedUnderItsCode)
{
    // A title made of blanks (space, tab, space) counts as missing, just like an empty one.
    setAlbums({{QString(), QStringLiteral("khong-ten")}, {QStringLiteral(" \t "), QStringLiteral("trang")}});
    signIn();
    for (const QString code : {QStringLiteral("khong-ten"), QStringLiteral("trang")}) {
        SCOPED_TRACE(code.toStdString());
        WebProjectPickerSheet &s = present();
        ASSERT_TRUE(waitUntil([&] { return settled() && shown().size() == 2; }))
            << s.model().error().value_or(QStringLiteral("-")).toStdString();
        EXPECT_EQ(shown(), (QStringList{QStringLiteral("khong-ten"), QStringLiteral("trang")}));
        if (code == u"khong-ten")
            backdrop->save(QStringLiteral("picker-untitled"));
        const qsizetype before = store->library().events.size();
        QSignalSpy closed(&s, &AlbumSheet::closeRequested);
        QTest::mouseClick(s.rows()[int(shown().indexOf(code))], Qt::LeftButton);
        EXPECT_EQ(closed.size(), 1);
        // Asserted, because the checks below read currentEvent() and would otherwise describe the
        // event that was open before the pick.
        ASSERT_EQ(store->library().events.size(), before + 1);
        EXPECT_EQ(store->currentEvent().name, code);
        EXPECT_EQ(store->currentEvent().settings.slug, code);
        EXPECT_EQ(store->currentEvent().settings.eventToken, QStringLiteral("token-") + code);
        EXPECT_EQ(store->page(), RezarStore::Page::events);
    }
}

TEST_F(Picker, ClosingDuringTheRefreshLeavesTheStoreItsList)
{
    signIn();
    setAlbums({{QStringLiteral("Gala"), QStringLiteral("gala")}});
    // The delayed answer keeps the refresh open while the sheet is closed and destroyed below.
    enqueueSlowAlbums(300, {{QStringLiteral("Gala"), QStringLiteral("gala")}});
    WebProjectPickerSheet &s = present();
    QSignalSpy closed(&s, &AlbumSheet::closeRequested);
    QTest::mouseClick(s.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1);
    // Destroys the backdrop while the answer is still due. The album must reach the store without
    // help from the sheet, and the late answer must not touch it.
    backdrop.reset();
    ASSERT_TRUE(waitUntil([&] { return store->nuvoAlbums().size() == 1; }));
}
