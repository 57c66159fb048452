// The settings bindings on a real store in a temporary storage root, through the UI kit's
// bound editors as the pages make them: each editor kind edits its field of the open event
// and shows changes made elsewhere; switching on and off, a missing or stale open event,
// another event opened under a focused field, protected mode, a library folder that
// cannot be written, text stored as typed. Editor saves are coalesced (the store's save
// schedule, driven here in virtual time).

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "Store/LibraryFile.h"
#include "Store/RezarStore.h"

#include "RezarCore/Async.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QString protectedSaveMessage =
    QStringLiteral("Thư viện đang ở chế độ bảo vệ vì lỗi đọc dữ liệu. Hãy khôi phục bản sao lưu.");

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Types text as the keyboard does, one key event per character (also outside ASCII).
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class SettingsBindings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(root());
        window.setLayout(new QVBoxLayout);
    }
    QString root() const { return dir.path() + QStringLiteral("/root"); }
    QString libraryPath() const { return root() + QStringLiteral("/library.json"); }
    RezarStore &open()
    {
        store = std::make_unique<RezarStore>(root(), false, false);
        store->setSaveTiming(time, time);
        return *store;
    }
    Library saved() const { return LibraryFile::read(readBytes(libraryPath())); }
    StudioRefresh refresh() const { return {store.get(), &RezarStore::libraryChanged}; }
    template<class W>
    W *show(W *editor)
    {
        window.layout()->addWidget(editor);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowExposed(&window);
        return editor;
    }
    // A library of two events, the second one open.
    void twoEvents(RezarStore &s, std::optional<QUuid> selected)
    {
        Library library = s.library();
        library.events.resize(1);
        library.events[0].name = QStringLiteral("Một");
        library.events[0].settings.countdown = EventSettings().countdown;
        RezarEvent second(QStringLiteral("Hai"));
        second.settings.countdown = 7;
        library.events.append(second);
        library.selectedEventID = selected;
        s.setLibrary(library);
    }

    QTemporaryDir dir;
    Async::VirtualTime time;
    std::unique_ptr<RezarStore> store;
    QWidget window;
};

// Each kind of editor, made on the store's binding as a page makes it: the operator's
// edit reaches the open event, and a change made elsewhere shows in the editor.
TEST_F(SettingsBindings, EveryEditorKindEditsItsFieldOfTheOpenEvent)
{
    RezarStore &s = open();
    struct Case {
        const char *kind;
        std::function<QWidget *()> make;
        std::function<void(QWidget *)> edit;   // what the operator does
        std::function<bool()> stored;          // the edit is in the open event
        std::function<void()> elsewhere;       // a change made elsewhere
        std::function<bool(QWidget *)> shows;  // and the editor shows it
    };
    const EventSettings defaults;
    const QList<Case> cases{
        {"text field",
         [&] { return new StudioBoundTextField(s.binding(&RezarEvent::location), refresh()); },
         [](QWidget *w) { typeText(w, QStringLiteral("Huế")); },
         [&] { return s.currentEvent().location == QStringLiteral("Huế"); },
         [&] { s.setEventField(&RezarEvent::location, QStringLiteral("Đà Lạt")); },
         [](QWidget *w) { return static_cast<QLineEdit *>(w)->text() == QStringLiteral("Đà Lạt"); }},
        {"checkbox",
         [&] { return new StudioBoundCheckBox(QStringLiteral("In tràn lề"), s.setting(&EventSettings::borderless), refresh()); },
         [](QWidget *w) { static_cast<QAbstractButton *>(w)->click(); },
         [&] { return !s.currentEvent().settings.borderless; },
         [&] { s.setEventSetting(&EventSettings::borderless, true); },
         [](QWidget *w) { return static_cast<QAbstractButton *>(w)->isChecked(); }},
        {"switch",
         [&] { return new StudioSwitch(QStringLiteral("Lật ảnh"), s.setting(&EventSettings::mirror), refresh()); },
         [](QWidget *w) { static_cast<QAbstractButton *>(w)->click(); },
         [&] { return !s.currentEvent().settings.mirror; },
         [&] { s.setEventSetting(&EventSettings::mirror, true); },
         [](QWidget *w) { return static_cast<QAbstractButton *>(w)->isChecked(); }},
        {"stepper",
         [&] {
             return new StudioStepper([](qint64 v) { return QString::number(v) + QStringLiteral(" giây"); },
                                      s.setting(&EventSettings::countdown), refresh(), 1, 10);
         },
         [](QWidget *w) { static_cast<StudioStepper *>(w)->incrementButton()->click(); },
         [&] { return s.currentEvent().settings.countdown == defaults.countdown + 1; },
         [&] { s.setEventSetting(&EventSettings::countdown, qint64(9)); },
         [](QWidget *w) { return static_cast<StudioStepper *>(w)->label()->text() == QStringLiteral("9 giây"); }},
        {"slider",
         [&] { return new StudioSlider(QStringLiteral("Tốc độ GIF"), s.setting(&EventSettings::gifDelay), refresh(), 0.1, 1.0, 0.05); },
         [](QWidget *w) { w->setFocus(); QTest::keyClick(w, Qt::Key_End); },
         [&] { return s.currentEvent().settings.gifDelay == 1.0; },
         [&] { s.setEventSetting(&EventSettings::gifDelay, 0.5); },
         [](QWidget *w) { return std::abs(static_cast<StudioSlider *>(w)->value() - 0.5) < 1e-9; }},
        {"picker",
         [&] {
             QList<StudioSegment> modes;
             for (const CaptureMode m : CaptureMode::allCases())
                 modes.append(StudioSegment::of(m, m.title()));
             return new StudioPicker(s.setting(&EventSettings::defaultMode), refresh(), modes);
         },
         [](QWidget *w) {
             auto *p = static_cast<StudioPicker *>(w);
             p->setCurrentIndex(3);
             Q_EMIT p->activated(3);
         },
         [&] { return s.currentEvent().settings.defaultMode == CaptureMode::allCases()[3]; },
         [&] { s.setEventSetting(&EventSettings::defaultMode, CaptureMode(CaptureMode::gif)); },
         [](QWidget *w) { return static_cast<StudioPicker *>(w)->currentText() == CaptureMode(CaptureMode::gif).title(); }},
        {"date",
         [&] { return new StudioDatePicker(s.binding(&RezarEvent::date), refresh()); },
         [](QWidget *w) { static_cast<QDateEdit *>(w)->setDate(QDate(2027, 2, 14)); },
         [&] { return s.currentEvent().date.toDateTime().toLocalTime().date() == QDate(2027, 2, 14); },
         [&] { s.setEventField(&RezarEvent::date, Timestamp::fromDateTime(QDateTime(QDate(2028, 3, 1), QTime(9, 0)))); },
         [](QWidget *w) { return static_cast<QDateEdit *>(w)->date() == QDate(2028, 3, 1); }},
    };
    for (const Case &c : cases) {
        QWidget *editor = show(c.make());
        editor->setFocus();
        c.edit(editor);
        EXPECT_TRUE(c.stored()) << c.kind;
        time.advance(RezarStore::coalescedSaveInterval);
        EXPECT_FALSE(s.hasPendingSave()) << c.kind;
        EXPECT_EQ(saved().events[0], s.currentEvent()) << c.kind;   // on disk as in memory
        c.elsewhere();
        EXPECT_TRUE(c.shows(editor)) << c.kind;
        delete editor;
    }
    EXPECT_FALSE(s.error());
}

// On and off within one turn of the event loop: the coalesced save writes the file once,
// and it ends with the value it had before the first turn.
TEST_F(SettingsBindings, OnAndOffLeavesTheFileWithTheFirstValue)
{
    RezarStore &s = open();
    ASSERT_TRUE(s.save());
    const int saves = s.saveCount();
    auto *sound = show(new StudioSwitch(QStringLiteral("Âm thanh"), s.setting(&EventSettings::sound), refresh()));
    ASSERT_TRUE(s.currentEvent().settings.sound);
    sound->click();
    EXPECT_FALSE(s.currentEvent().settings.sound);
    sound->click();
    EXPECT_TRUE(s.currentEvent().settings.sound);
    time.advance(RezarStore::coalescedSaveInterval);
    EXPECT_TRUE(saved().events[0].settings.sound);
    EXPECT_EQ(s.saveCount(), saves + 1);
    // Apart by more than the save interval: each turn is saved, the last one last.
    sound->click();
    time.advance(RezarStore::coalescedSaveInterval * 2);
    EXPECT_FALSE(saved().events[0].settings.sound);
    sound->click();
    time.advance(RezarStore::coalescedSaveInterval * 2);
    EXPECT_TRUE(saved().events[0].settings.sound);
    EXPECT_EQ(s.saveCount(), saves + 3);
}

// With no open event, or one that no longer exists, the first event is shown and edited.
TEST_F(SettingsBindings, AMissingOrStaleOpenEventMeansTheFirstEvent)
{
    RezarStore &s = open();
    for (const std::optional<QUuid> &selected : {std::optional<QUuid>(), std::optional<QUuid>(QUuid::createUuid())}) {
        twoEvents(s, selected);
        auto *countdown = show(new StudioStepper([](qint64 v) { return QString::number(v); },
                                                 s.setting(&EventSettings::countdown), refresh(), 1, 10));
        auto *name = show(new StudioBoundTextField(s.binding(&RezarEvent::name), refresh()));
        EXPECT_EQ(countdown->label()->text(), QString::number(EventSettings().countdown));
        EXPECT_EQ(name->text(), QStringLiteral("Một"));
        countdown->stepUp();
        name->setFocus();
        name->end(false);
        typeText(name, QStringLiteral("!"));
        time.advance(RezarStore::coalescedSaveInterval);
        const Library file = saved();
        EXPECT_EQ(file.events[0].settings.countdown, EventSettings().countdown + 1);
        EXPECT_EQ(file.events[0].name, QStringLiteral("Một!"));
        EXPECT_EQ(file.events[1].settings.countdown, 7);
        EXPECT_EQ(file.events[1].name, QStringLiteral("Hai"));
        delete countdown;
        delete name;
    }
}

// A field that keeps the focus while another event is opened shows that event's value
// before the next keystroke, and the keystroke edits the newly open event.
TEST_F(SettingsBindings, AnotherEventOpenedUnderAFocusedField)
{
    RezarStore &s = open();
    twoEvents(s, std::nullopt);
    auto *name = show(new StudioBoundTextField(s.binding(&RezarEvent::name), refresh()));
    name->setFocus();
    name->end(false);
    typeText(name, QStringLiteral(" A"));
    ASSERT_EQ(s.library().events[0].name, QStringLiteral("Một A"));

    Library library = s.library();
    library.selectedEventID = library.events[1].id;   // as the event menu opens it
    s.setLibrary(library);
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(name->text(), QStringLiteral("Hai"));
    typeText(name, QStringLiteral(" B"));
    EXPECT_EQ(s.library().events[1].name, QStringLiteral("Hai B"));
    EXPECT_EQ(s.library().events[0].name, QStringLiteral("Một A"));
    EXPECT_EQ(name->cursorPosition(), name->text().size());
}

// Text is stored as typed: cleared, or with spaces around it.
TEST_F(SettingsBindings, TextIsStoredAsTyped)
{
    RezarStore &s = open();
    auto *name = show(new StudioBoundTextField(s.binding(&RezarEvent::name), refresh()));
    auto *address = show(new StudioBoundTextField(s.binding(&RezarEvent::location), refresh()));
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    address->setFocus();
    typeText(address, QStringLiteral("  12 Lê Lợi, Huế  "));
    time.advance(RezarStore::coalescedSaveInterval);
    EXPECT_EQ(saved().events[0].name, QString());
    EXPECT_EQ(saved().events[0].location, QStringLiteral("  12 Lê Lợi, Huế  "));
    EXPECT_EQ(address->text(), QStringLiteral("  12 Lê Lợi, Huế  "));
}

// Protected mode: the page and the guest screen see the change, the file stays as it was,
// and every save attempt sets the error again after it was dismissed.
TEST_F(SettingsBindings, ProtectedModeChangesMemoryOnlyAndSaysSoOnEveryAttempt)
{
    const QByteArray broken("{\"version\": 1, ");
    QFile file(libraryPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(broken);
    file.close();
    RezarStore &s = open();
    ASSERT_FALSE(s.canSave());
    s.setError(std::nullopt);
    auto *review = show(new StudioSwitch(QStringLiteral("Xem lại"), s.setting(&EventSettings::review), refresh()));
    auto *prompt = show(new StudioBoundTextField(s.setting(&EventSettings::guestPrompt), refresh()));
    review->click();
    EXPECT_FALSE(s.currentEvent().settings.review);
    time.advance(RezarStore::coalescedSaveInterval);
    EXPECT_EQ(s.error(), protectedSaveMessage);
    s.setError(std::nullopt);   // the operator dismissed the alert
    prompt->setFocus();
    typeText(prompt, QStringLiteral("x"));
    time.advance(RezarStore::coalescedSaveInterval * 2);
    EXPECT_EQ(s.error(), protectedSaveMessage);
    EXPECT_TRUE(s.currentEvent().settings.guestPrompt.endsWith(u'x'));
    EXPECT_EQ(readBytes(libraryPath()), broken);
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/library.backup.json")));
}

// A library folder that cannot be written: the value stays in effect, the error names the
// cause, and the next save that works writes it.
TEST_F(SettingsBindings, AnUnwritableFolderKeepsTheValueForTheNextSave)
{
    RezarStore &s = open();
    ASSERT_TRUE(s.save());
    auto *copies = show(new StudioStepper([](qint64 v) { return QString::number(v); }, s.setting(&EventSettings::copies),
                                          refresh(), 1, 4));
    // The folder is taken away and a file put in its place (as root, permissions do not
    // stop a write).
    const QString away = dir.path() + QStringLiteral("/away");
    ASSERT_TRUE(QDir().rename(root(), away));
    QFile blocker(root());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    copies->stepUp();
    time.advance(RezarStore::coalescedSaveInterval);
    EXPECT_EQ(s.currentEvent().settings.copies, 2);
    EXPECT_EQ(copies->label()->text(), QStringLiteral("2"));
    EXPECT_TRUE(s.error().value_or(QString()).startsWith(QStringLiteral("Không lưu được dữ liệu: ")))
        << s.error().value_or(QString()).toStdString();

    ASSERT_TRUE(QFile::remove(root()));
    ASSERT_TRUE(QDir().rename(away, root()));
    EXPECT_EQ(saved().events[0].settings.copies, 1);
    ASSERT_TRUE(s.save());
    EXPECT_EQ(saved().events[0].settings.copies, 2);
}

} // namespace
