// The operator workspace on the booth's real services (offscreen): the page table, each
// page's view, pages that survive edits, library changes made elsewhere and camera
// changes with their focus, cursor and scroll position, and what the pages say: names
// with "&", this computer's name and the Sony paths of this build. Screenshots of every
// page go to <build>/screenshots/Workspace.

#include "Album/AlbumViewDetail.h"
#include "Album/AlbumViewMasterQR.h"
#include "Album/AlbumViewNewEvent.h"
#include "Album/AlbumViewProjectPicker.h"
#include "Album/AlbumViewTile.h"
#include "App/BoothServices.h"
#include "App/StudioWorkspaceView.h"
#include "App/WorkspacePages.h"
#include "Camera/CameraService.h"
#include "Studio/CreativeViewsFramesView.h"
#include "Studio/FramePictureJobs.h"
#include "Studio/FrameCanvasEditorModel.h"
#include "Studio/FrameCanvasEditorView.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioFittedText.h"
#include "Settings/WorkspaceEvents.h"
#include "Store/Secrets.h"
#include "Welcome/WelcomeCanvasEditor.h"
#include "Welcome/WelcomeCanvasEditorDocument.h"
#include "support/MenuEntries.h"
#include "support/AwaitTask.h"
#include "support/Screenshot.h"

#include "../PrintingViews/DialogScript.h"
#include "../Printing/PrivateCups.h"
#include "ModalScript.h"
#include "WorkspaceTestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using WorkspaceTest::viewProblem;
using WorkspaceTest::settle;
using P = RezarStore::Page;

namespace {

// Reads the caption wherever the kind of button keeps it: a StyledButton carries its words in
// label(), so that is asked first, and any other button answers with text(). Every lookup by title
// here and the failure messages go through this, so both kinds can be named the same way.
QString buttonTitle(QAbstractButton *button)
{
    if (auto *styled = qobject_cast<StyledButton *>(button))
        return styled->label().text;
    return button->text();
}

// The sheet of type T in a shown window, if any.
template<class T>
T *shownSheet()
{
    // topLevelWidgets() also lists hidden windows, hence the visibility test. findChild() looks
    // only below the window, so a sheet that is itself the top-level widget is not found; the
    // sheets sought here sit inside a dialog window. Null means no such sheet is showing.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible()) {
            if (T *sheet = top->findChild<T *>())
                return sheet;
        }
    }
    return nullptr;
}

// The title must match exactly, and the first match in child order wins. Hidden buttons count too,
// so a caller that cares about visibility has to check it. Returns null when nothing matches.
QAbstractButton *findButton(QWidget *within, const QString &title)
{
    for (QAbstractButton *button : within->findChildren<QAbstractButton *>()) {
        if (buttonTitle(button) == title)
            return button;
    }
    return nullptr;
}

TEST(WorkspacePages, OneRowPerPageWithItsTitleSymbolAndCommand)
{
    const QList<WorkspacePage> &rows = WorkspacePages::all();
    // Equal sizes together with a matching row for each page below prove a one-to-one table: a
    // duplicate or leftover row would make the list longer than the set of pages.
    ASSERT_EQ(rows.size(), RezarStore::Page::allCases().size());
    for (const RezarStore::Page page : RezarStore::Page::allCases()) {
        const WorkspacePage &row = WorkspacePages::row(page);
        EXPECT_EQ(row.page, page);
        EXPECT_EQ(row.title, page.rawValue());
        EXPECT_EQ(row.symbol, page.symbol());
        // Only Start and Overview read the store once and are built again on changes.
        EXPECT_EQ(row.rebuiltOnChange, page == P::start || page == P::dashboard) << row.title.toStdString();
    }
    // The "Điều hướng" menu: Ctrl-1 … Ctrl-6.
    const struct {
        RezarStore::Page page;
        const char *title;
        Qt::Key key;
    } commands[] = {
        {P::dashboard, "Tổng quan", Qt::Key_1}, {P::events, "Sự kiện", Qt::Key_2},
        {P::capture, "Cài đặt chụp", Qt::Key_3}, {P::frames, "Khung ảnh", Qt::Key_4},
        {P::screen, "Màn hình khách (Cài đặt)", Qt::Key_5}, {P::printers, "Máy in", Qt::Key_6},
    };
    // The table above can only show that the six listed pages have their commands. Counting the
    // rows with a command title also catches a seventh one added elsewhere.
    int withCommand = 0;
    for (const WorkspacePage &row : rows)
        withCommand += row.commandTitle.isEmpty() ? 0 : 1;
    EXPECT_EQ(withCommand, 6);
    for (const auto &command : commands) {
        const WorkspacePage &row = WorkspacePages::row(command.page);
        EXPECT_EQ(row.commandTitle, QString::fromUtf8(command.title));
        EXPECT_EQ(row.shortcut, QKeySequence(Qt::CTRL | command.key));
    }
}

// Each test gets its own booth in a temporary folder and a shown, active window over it. Tests
// change the booth through edit(), uploadResult() and cameraStatusChanged(), then compare widget
// pointers to tell whether the workspace kept a page or built a new one.
class Workspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body but still run TearDown(),
        // which copes with a booth and workspace that were never made because resetting a null
        // unique_ptr does nothing.
        ASSERT_TRUE(root.isValid());
        booth = WorkspaceTest::makeBooth(root.path());
        // No release check leaves this machine.
        edit([](RezarEvent &event) { event.settings.cloudURL.clear(); });
        // One session has to exist before any test starts: uploadResult() writes to
        // sessions.last(), which must not be called on an empty list. It also counts in the tests
        // that expect a fixed number of tiles.
        addSession();
        workspace = std::make_unique<StudioWorkspaceView>(*booth);
        workspace->resize(1360, 900);
        workspace->show();
        workspace->activateWindow();
        // Keyboard focus belongs to the active window only, so without this wait the hasFocus()
        // checks of the typing tests could fail for reasons that have nothing to do with the
        // pages.
        ASSERT_TRUE(QTest::qWaitForWindowActive(workspace.get()));
        settle();
    }
    void TearDown() override
    {
        // The workspace was built on a reference to the booth, so it has to go first. The settle()
        // in between lets work left over from the closing window run while the services still
        // exist.
        workspace.reset();
        settle();
        booth.reset();
    }

    RezarStore &store() { return booth->store(); }
    // Applies a change to the current event by copying the whole library, altering the copy and
    // handing it back, so the store sees a single library change however many fields the callback
    // sets. The reference given to the callback points into that copy and must not be kept.
    void edit(const std::function<void(RezarEvent &)> &change)
    {
        Library library = store().library();
        change(library.events[store().eventIndex()]);
        store().setLibrary(std::move(library));
    }
    // Appends a photo session of the current event whose print path is print.jpg in its own
    // session folder. No picture is written, so the session has no image to show until a test
    // saves one at that path.
    void addSession()
    {
        Library library = store().library();
        const QUuid id = QUuid::createUuid();
        const QString folder = store().sessionDirectory(id);
        library.sessions.append(SessionRecord(id, store().currentEvent().id, CaptureMode::photo, folder,
                                              folder + QStringLiteral("/print.jpg"), {}, Paper::postcard, std::nullopt,
                                              std::nullopt, std::nullopt));
        store().setLibrary(std::move(library));
    }
    // What the sharing services record when an upload ends, as they do it: one library change.
    void uploadResult()
    {
        Library library = store().library();
        SessionRecord &record = library.sessions.last();
        // The counter decides the outcome: call 1 is odd and records an error with the upload
        // still pending, call 2 is even and records an address ending in /s/2 while clearing both
        // error and pending mark. Two calls in a row therefore cover a failure and the retry that
        // succeeds. An address set earlier stays in place through a later failure.
        ++uploads;
        if (uploads % 2) {
            record.shareError = QStringLiteral("Mất kết nối mạng.");
            record.cloudPending = true;
        } else {
            record.shareURL = QStringLiteral("https://album.example.org/s/") + QString::number(uploads);
            record.shareError.reset();
            record.cloudPending.reset();
        }
        store().setLibrary(std::move(library));
        settle();
    }
    // Emits the camera service's own signal from outside, so whatever listens reacts as to a
    // status change although the camera itself is untouched.
    void cameraStatusChanged()
    {
        Q_EMIT booth->cameraService().statusChanged();
        settle();
    }
    // Goes to a page by way of the store, as the program does, and returns the view now shown. For
    // the pages that are rebuilt on changes the pointer is good only until the next library or
    // camera change; call open() again rather than keep it.
    QWidget *open(RezarStore::Page page)
    {
        store().setPage(page);
        settle();
        return workspace->pageView();
    }

    // Members are destroyed in reverse order, so the folder is declared first and outlives the
    // booth and window that use files in it.
    QTemporaryDir root;
    std::unique_ptr<BoothServices> booth;
    std::unique_ptr<StudioWorkspaceView> workspace;
    int uploads = 0;
};

TEST_F(Workspace, EveryRowOpensItsOwnView)
{
    // viewProblem() answers with an empty string when the view suits the page, so a failure prints
    // the reason. The pictures are named by the page's number rather than its title.
    for (const WorkspacePage &row : WorkspacePages::all()) {
        QWidget *view = open(row.page);
        EXPECT_EQ(viewProblem(view, row.page), QString()) << row.title.toStdString();
        Screenshot::save(workspace.get(), QStringLiteral("Workspace/page-") + QString::number(int(row.page.value())));
    }
}

// Every shadow or focus-ring layer on screen belongs to a control on screen and lies over
// it, on every page (the Frames page also with its canvas editor open), at both window
// sizes and on a second visit.
TEST_F(Workspace, EveryShownControlLayerBelongsToAShownControl)
{
    // Gives the event a frame with a canvas, so that the Frames page has a canvas editor to show.
    // It is a copy of the first template with an id of its own, appended last; the selection
    // further down relies on that position.
    edit([](RezarEvent &event) {
        FrameTemplate layered = event.templates.value(0);
        layered.id = QUuid::createUuid();
        layered.name = QStringLiteral("Canvas cưới");
        layered.canvas = FrameCanvas::from(layered.slots, QStringLiteral("FDE7D8"), QString(), layered.ink);
        event.templates.append(layered);
    });
    auto problems = [&](const QString &where) {
        QStringList found;
        // Counts the layers examined. Without the check that it is above zero, a page whose layers
        // all failed to appear would pass with an empty list of problems.
        int shown = 0;
        for (QWidget *widget : workspace->findChildren<QWidget *>()) {
            auto *layer = dynamic_cast<OutsetLayer *>(widget);
            if (!layer || !layer->isVisible())
                continue;
            ++shown;
            // A layer may outlive or lose its control, so a null control is reported as gone
            // rather than read. The other test compares two geometries, each in parent
            // coordinates, which is meaningful because layer and control share a parent.
            QWidget *control = layer->control();
            if (!control || !control->isVisible())
                found << QStringLiteral("%1: a layer at %2,%3 %4×%5 over a hidden %6")
                             .arg(where).arg(layer->x()).arg(layer->y()).arg(layer->width()).arg(layer->height())
                             .arg(QLatin1String(control ? control->metaObject()->className() : "control that is gone"));
            else if (!layer->geometry().contains(control->geometry()))
                found << QStringLiteral("%1: a layer beside its %2").arg(where, QLatin1String(control->metaObject()->className()));
        }
        EXPECT_GT(shown, 0) << where.toStdString();
        return found.join(u'\n').toStdString();
    };
    for (const QSize size : {QSize(1360, 900), QSize(1050, 720)}) {
        workspace->resize(size);
        // The second round meets pages that have been left and opened again, which is where a
        // layer from the previous visit could remain on screen.
        for (int visit = 0; visit < 2; ++visit) {
            for (const WorkspacePage &row : WorkspacePages::all()) {
                open(row.page);
                EXPECT_EQ(problems(QStringLiteral("%1 at %2").arg(row.page.rawValue()).arg(size.width())), "");
            }
        }
        auto *frames = qobject_cast<FramesView *>(open(P::frames));
        ASSERT_TRUE(frames);
        frames->model().select(store().currentEvent().templates.last().id);
        settle();
        EXPECT_EQ(problems(QStringLiteral("canvas editor at %1").arg(size.width())), "");
    }
}

// A long event name, of words or one unbroken run, stays within the window on every page
// at both window sizes: the page never grows wider than its viewport, so no button of it
// is pushed out of sight.
TEST_F(Workspace, ALongEventNameKeepsEveryPageWithinTheWindow)
{
    // The phrase has 22 characters, so the loop stops after 14 copies at 308 characters, 307 once
    // trimmed. This name can wrap at its spaces; the run of 290 letters below offers no place to
    // break, which is the harder case for a layout.
    QString words;
    while (words.size() < 290)
        words += QStringLiteral("Tiệc cưới Minh và Lan ");
    const QString unbroken = QString(290, u'M');
    // Looked up once, before any page is opened, because this scroll area belongs to the workspace
    // and stays while the pages inside it are exchanged.
    auto *viewport = workspace->findChild<QScrollArea *>(QStringLiteral("layout:viewport"));
    ASSERT_TRUE(viewport);
    for (const QString &name : {QStringLiteral("Sự kiện đầu tiên"), words.trimmed(), unbroken}) {
        edit([&](RezarEvent &event) { event.name = name; });
        for (const QSize size : {QSize(1360, 900), QSize(1050, 720)}) {
            workspace->resize(size);
            for (const WorkspacePage &row : WorkspacePages::all()) {
                QWidget *view = open(row.page);
                settle();
                // The unbroken name is tested first because its 290 characters would also pass the
                // length test for "long".
                const QLatin1String kind(name == unbroken ? "unbroken" : name.size() > 100 ? "long" : "short");
                const QString where = QStringLiteral("%1 at %2, %3 name").arg(row.page.rawValue()).arg(size.width()).arg(kind);
                if (row.page == P::events || row.page == P::dashboard || row.page == P::album || row.page == P::sharing)
                    Screenshot::save(workspace.get(), QStringLiteral("Workspace/name-%1-%2-%3")
                                                          .arg(row.page.rawValue(), kind).arg(size.width()));
                if (row.page == P::events) {   // its list of events, at the end of the page
                    viewport->verticalScrollBar()->setValue(viewport->verticalScrollBar()->maximum());
                    settle();
                    Screenshot::save(workspace.get(), QStringLiteral("Workspace/name-%1-rows-%2-%3")
                                                          .arg(row.page.rawValue(), kind).arg(size.width()));
                }
                // A horizontal maximum of 0 means the content is no wider than the viewport. The
                // button checks below are still needed, as a child can stick out of its page
                // without making the page itself wider.
                EXPECT_EQ(viewport->horizontalScrollBar()->maximum(), 0) << where.toStdString();
                // The window coordinate just past the viewport's last column. Each button's edge
                // is taken the same way, from its full width, so a button that ends exactly at the
                // viewport's edge still passes.
                const int right = viewport->viewport()->mapTo(workspace.get(), QPoint(viewport->viewport()->width(), 0)).x();
                for (QAbstractButton *button : view->findChildren<QAbstractButton *>()) {
                    // Rows that scroll on their own (the frame carousel) may hold buttons beyond the edge.
                    bool scrollsOnItsOwn = false;
                    // Climbs from the button to the page view and stops there, so only a scroll
                    // area inside the page excuses a button. The workspace's own viewport lies
                    // above the view and never counts.
                    for (QWidget *up = button->parentWidget(); up && up != view; up = up->parentWidget())
                        scrollsOnItsOwn = scrollsOnItsOwn || qobject_cast<QAbstractScrollArea *>(up);
                    if (button->isVisible() && !scrollsOnItsOwn) {
                        EXPECT_LE(button->mapTo(workspace.get(), QPoint(button->width(), 0)).x(), right)
                            << where.toStdString() << ": " << button->metaObject()->className() << " "
                            << buttonTitle(button).toStdString();
                    }
                }
            }
        }
        const QLatin1String kind(name == unbroken ? "unbroken" : name.size() > 100 ? "long" : "short");
        // The notice that names the event and the album's master QR sheet fit the smallest window too.
        store().setNotice(QStringLiteral("Đã xóa sự kiện '") + name + QStringLiteral("'."));
        settle();
        // The minimum size hint is what the layout would force on the window. Above 1050 the
        // window could no longer be made as narrow as its smallest size while this notice is
        // showing.
        EXPECT_LE(workspace->minimumSizeHint().width(), 1050) << "notice, " << kind.data();
        // Cleared before going on, so that the notice takes no part in the measurements of the
        // next name.
        store().setNotice(QString());
        QAbstractButton *qr = findButton(open(P::album), QStringLiteral("Mã QR album"));
        ASSERT_TRUE(qr);
        qr->click();
        settle();
        auto *sheet = shownSheet<MasterAlbumQRSheet>();
        ASSERT_TRUE(sheet) << kind.data();
        EXPECT_LE(sheet->window()->minimumSizeHint().width(), 1050) << "master QR sheet, " << kind.data();
        // No label of the sheet is squeezed below its own minimum (a text cut through at its edge).
        for (QLabel *label : sheet->findChildren<QLabel *>()) {
            if (label->isVisible()) {
                EXPECT_LE(label->minimumSizeHint().width(), label->width())
                    << "master QR sheet, " << kind.data() << ": " << label->text().left(40).toStdString();
            }
        }
        // The sheet has to be closed before the next name: shownSheet() returns the first one
        // visible, and a leftover from this round would be measured in place of the new one.
        if (auto *dialog = qobject_cast<QDialog *>(sheet->window()))
            dialog->reject();
        settle();
    }
}

// The events, camera and capture pages in the window at its default and smallest sizes.
TEST_F(Workspace, SettingsPagesAtBothWindowSizes)
{
    for (const QSize size : {QSize(1360, 900), QSize(1050, 720)}) {
        workspace->resize(size);
        for (const RezarStore::Page page : {P::events, P::camera, P::capture}) {
            QWidget *view = open(page);
            EXPECT_EQ(viewProblem(view, page), QString());
            Screenshot::save(workspace.get(), QStringLiteral("Workspace/%1-%2").arg(page.rawValue()).arg(size.width()));
        }
    }
}

// Presses every button of both pages in turn and checks that each move to another page shows a
// proper view of it. Buttons that stay on the page are let through; the set of pages reached then
// proves that the expected links exist.
TEST_F(Workspace, StartAndOverviewButtonsLandOnThePageTheyName)
{
    // The sheets some buttons open are closed at once.
    QTimer closer;
    // A button may open a modal dialog whose event loop keeps click() from returning. The timer
    // goes on firing inside that loop and rejects the dialog, which lets the test continue.
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start();
    // A linked event: the Start page's first step leads to the events page.
    edit([](RezarEvent &event) { event.settings.slug = QStringLiteral("tiec-cuoi"); });
    for (const RezarStore::Page from : {P::start, P::dashboard}) {
        const int count = open(from)->findChildren<QAbstractButton *>().size();
        ASSERT_GT(count, 3);
        QSet<int> reached;
        // Buttons are addressed by index, not by pointer, because these pages are built anew on
        // changes and on each visit. This relies on the same number and order of buttons every
        // time; the check on the count stops the test if a rebuild changes it.
        for (int i = 0; i < count; ++i) {
            QList<QAbstractButton *> buttons = open(from)->findChildren<QAbstractButton *>();
            ASSERT_EQ(buttons.size(), count);
            const QString title = buttonTitle(buttons[i]);
            buttons[i]->click();
            settle();
            // Some button may have opened this state; it is reset after each click so that the
            // next one starts from the plain page.
            store().setRezarOpen(false);
            if (store().page() == from)
                continue;
            reached.insert(int(store().page().value()));
            EXPECT_EQ(viewProblem(workspace->pageView(), store().page()), QString())
                << title.toStdString() << " → " << store().page().rawValue().toStdString();
        }
        // The Start page's step buttons lead to events, camera, frames and sharing.
        if (from == P::start) {
            for (const RezarStore::Page page : {P::events, P::camera, P::frames, P::sharing})
                EXPECT_TRUE(reached.contains(int(page.value()))) << page.rawValue().toStdString();
        } else {
            EXPECT_TRUE(reached.contains(int(P::album))) << "Overview";
        }
    }
}

// The Start page's "Tạo dự án mới" opens the events page's new-event sheet over the window,
// and the sheet creates the event.
TEST_F(Workspace, StartsNewEventButtonOpensTheNewEventSheet)
{
    QWidget *page = open(P::start);
    QAbstractButton *button = findButton(page, QStringLiteral("Tạo dự án mới"));
    ASSERT_TRUE(button);
    // Taken before the click, so that the final count shows one event more however many the booth
    // starts with.
    const int events = int(store().library().events.size());
    button->click();
    settle();
    auto *sheet = shownSheet<NewEventSheet>();
    ASSERT_TRUE(sheet) << "no new-event sheet";
    Screenshot::save(sheet->window(), QStringLiteral("Workspace/start-new-event-sheet"));
    // Takes the sheet's first line edit as the name field. insert() puts the accented text in as a
    // whole, and Return then submits the sheet as an operator would.
    auto *name = sheet->findChild<QLineEdit *>();
    ASSERT_TRUE(name);
    name->setFocus();
    name->insert(QStringLiteral("Tiệc tất niên"));
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    ASSERT_EQ(int(store().library().events.size()), events + 1);
    EXPECT_EQ(store().currentEvent().name, QStringLiteral("Tiệc tất niên"));
}

TEST_F(Workspace, OverviewDateIsVietnamese)
{
    QWidget *overview = open(P::dashboard);
    // The locale is named outright, so the expected text does not depend on the language of the
    // machine that runs the test.
    const QString today = QLocale(QLocale::Vietnamese, QLocale::Vietnam).toString(QDate::currentDate(), QStringLiteral("d MMMM"));
    // Checks the expectation itself: without Vietnamese month names in the locale data, the
    // comparison below could match a date in another language.
    EXPECT_TRUE(today.contains(QStringLiteral("tháng"))) << today.toStdString();
    bool shown = false;
    for (QLabel *label : overview->findChildren<QLabel *>())
        shown = shown || label->text() == today;
    EXPECT_TRUE(shown) << today.toStdString();
}

// The Overview's event name: at most two whole lines inside the hero at both window sizes,
// shrinking to 80 % before it is cut short.
TEST_F(Workspace, TheOverviewsEventNameTakesTwoWholeLinesAtMost)
{
    QString long_;
    while (long_.size() < 290)
        long_ += QStringLiteral("Tiệc cưới Minh và Lan ");
    // One name with the outcome expected of it. Only the two names of about 300 characters are
    // meant to be cut short; the short one has to fit as it is.
    struct Case {
        const char *name;
        QString text;
        bool elided;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Sự kiện đầu tiên"), false},
        {"long", long_.trimmed(), true},
        {"unbroken", QString(290, u'M'), true},
    };
    for (const QSize size : {QSize(1360, 900), QSize(1050, 720)}) {
        workspace->resize(size);
        for (const Case &c : cases) {
            edit([&](RezarEvent &event) { event.name = c.text; });
            QWidget *overview = open(P::dashboard);
            settle();
            // Found again in every round because the Overview is rebuilt when the name changes,
            // which leaves earlier label pointers invalid.
            auto *title = overview->findChild<StudioFittedLabel *>(QStringLiteral("overview.eventName"));
            ASSERT_TRUE(title) << c.name;
            const FittedText shown = title->fitted();
            const std::string where = std::string(c.name) + " at " + std::to_string(size.width());
            EXPECT_GE(shown.lines.size(), 1) << where;
            EXPECT_LE(shown.lines.size(), 2) << where;
            EXPECT_EQ(shown.elided, c.elided) << where;
            EXPECT_GE(shown.scale, 0.8) << where;
            if (c.elided) {
                // The order matters: the text gets smaller first and is cut only when that is not
                // enough. A shortened name still at scale 1 would mean the shrinking step was
                // passed over.
                EXPECT_LT(shown.scale, 1) << where << ": cut short before it shrank";
            }
            // Widget sizes are whole pixels while text measures are fractional, so half a pixel is
            // allowed here and for the widths below.
            EXPECT_GE(title->height() + 0.5, shown.height()) << where << ": a line is cut through";
            for (qreal width : shown.widths) {
                EXPECT_LE(width, title->width() + 0.5) << where;
            }
            // Inside the hero, above the status line.
            const QRect inHero(title->mapTo(title->parentWidget(), QPoint(0, 0)), title->size());
            EXPECT_TRUE(title->parentWidget()->rect().contains(inHero)) << where;
            Screenshot::save(workspace.get(), QStringLiteral("Workspace/overview-name-%1-%2")
                                                  .arg(QLatin1String(c.name)).arg(size.width()));
        }
    }
}

TEST_F(Workspace, EverySidebarRowFitsAt900Points)
{
    // A 900-point window less its menu bar.
    workspace->resize(1360, 900 - 30);
    open(P::dashboard);
    auto *scroll = workspace->findChild<QScrollBar *>(QStringLiteral("workspace.sidebar.scroll"));
    ASSERT_TRUE(scroll);
    // Qt places a scroll area's bar in a small container widget, so the area is the bar's
    // grandparent. The cast gives null if that nesting ever changes, and the check below then
    // stops the test.
    auto *area = qobject_cast<QScrollArea *>(scroll->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    for (const char *title : {"Album", "Chia sẻ & sao lưu"}) {
        QAbstractButton *row = findButton(area, QString::fromUtf8(title));
        ASSERT_TRUE(row) << title;
        // The row's rectangle as seen through the viewport. Containing all of it means the row is
        // readable without scrolling.
        const QRect shown(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
        EXPECT_TRUE(area->viewport()->rect().contains(shown)) << title;
    }
    Screenshot::save(workspace.get(), QStringLiteral("Workspace/sidebar-900"));
}

TEST_F(Workspace, TypingIntoTheWiFiNameFieldKeepsThePageAndTheField)
{
    QWidget *page = open(P::sharing);
    auto *card = page->findChild<LocalSharingSettingsCard *>();
    ASSERT_TRUE(card);
    QLineEdit *field = card->wifiField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("bo"));
    settle();
    EXPECT_EQ(store().currentEvent().settings.localWiFiName, QStringLiteral("bo"));

    // Run after each disturbance. Pointer equality shows that neither the page nor the field was
    // replaced; focus, text and cursor show that the surviving field was not refilled either,
    // since setting its text would move the cursor. Position 2 is the end of "bo".
    const auto unchanged = [&](const char *after) {
        EXPECT_EQ(workspace->pageView(), page) << after;
        EXPECT_EQ(card->wifiField(), field) << after;
        EXPECT_TRUE(field->hasFocus()) << after;
        EXPECT_EQ(field->text(), QStringLiteral("bo")) << after;
        EXPECT_EQ(field->cursorPosition(), 2) << after;
    };
    unchanged("typing");
    uploadResult();
    unchanged("an upload result");
    cameraStatusChanged();
    unchanged("a camera status change");
    store().setDemo(!store().demo());
    settle();
    unchanged("camera simulation");
    // One more key proves that the field still works: the letter lands after "bo" and reaches the
    // store as "box", without a click to bring back the focus.
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_EQ(store().currentEvent().settings.localWiFiName, QStringLiteral("box"));
}

// The events page's name field, the capture page's prompt and the camera page's mirror: the
// page stays, the field keeps its focus and cursor while the list, uploads and the camera change.
TEST_F(Workspace, TheSettingsPagesStayThroughTheirOwnEdits)
{
    auto *events = qobject_cast<EventsView *>(open(P::events));
    ASSERT_TRUE(events);
    StudioBoundTextField *name = events->controls().name;
    name->setFocus();
    // Moves the cursor to the end without selecting, so the typed text is added to the name
    // instead of replacing it.
    name->end(false);
    QTest::keyClicks(name, QStringLiteral(" 2"));
    uploadResult();
    cameraStatusChanged();
    EXPECT_EQ(workspace->pageView(), events);
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(name->cursorPosition(), name->text().size());
    EXPECT_EQ(store().currentEvent().name, QStringLiteral("Sự kiện đầu tiên 2"));
    // The same name also appears in the page's list of events. That row has to follow the typing
    // although the page is not rebuilt.
    EXPECT_EQ(events->controls().rows.first().name->text(), QStringLiteral("Sự kiện đầu tiên 2"));

    auto *capture = qobject_cast<CaptureSettingsView *>(open(P::capture));
    ASSERT_TRUE(capture);
    StudioBoundTextField *prompt = capture->controls().prompt;
    prompt->setFocus();
    prompt->setCursorPosition(0);
    // QTest::keyClicks() works from Latin-1 characters, and "Ơ" is not one of them. Each character
    // is therefore sent as a key event that carries its own text. Typed from position 0, the two
    // characters leave the cursor at 2, in front of the old prompt.
    for (const QChar c : QStringLiteral("Ơ "))
        QTest::sendKeyEvent(QTest::Click, prompt, Qt::Key_unknown, QString(c), Qt::NoModifier);
    cameraStatusChanged();
    EXPECT_EQ(workspace->pageView(), capture);
    EXPECT_EQ(prompt->cursorPosition(), 2);
    EXPECT_TRUE(store().currentEvent().settings.guestPrompt.startsWith(QStringLiteral("Ơ Gửi")));

    auto *camera = qobject_cast<CameraSettingsView *>(open(P::camera));
    ASSERT_TRUE(camera);
    camera->controls().mirror->click();
    cameraStatusChanged();
    EXPECT_EQ(workspace->pageView(), camera);
    // The setting starts switched on, so a single click has to leave it off; this shows that the
    // click reached the store and not just the button.
    EXPECT_FALSE(store().currentEvent().settings.mirror);
}

TEST_F(Workspace, ThePrintersPageKeepsItsScrollPositionThroughChanges)
{
    auto *page = qobject_cast<PrinterSettingsView *>(open(P::printers));
    ASSERT_TRUE(page);
    // The printers page scrolls in its own area.
    auto *area = page->findChild<QScrollArea *>();
    ASSERT_TRUE(area);
    QScrollBar *bar = area->verticalScrollBar();
    // The range must go beyond 200, or setValue(200) would be clamped to the maximum and the
    // comparisons below would look for a position the bar never had.
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    const auto scroll = [bar] { return bar->value(); };
    // A setting written from the page.
    const bool autoPrint = store().currentEvent().settings.autoPrint;
    page->controls().autoPrint->click();
    settle();
    EXPECT_NE(store().currentEvent().settings.autoPrint, autoPrint);
    EXPECT_EQ(workspace->pageView(), page);
    EXPECT_EQ(scroll(), 200);
    uploadResult();
    EXPECT_EQ(workspace->pageView(), page);
    EXPECT_EQ(scroll(), 200);
    cameraStatusChanged();
    EXPECT_EQ(workspace->pageView(), page);
    EXPECT_EQ(scroll(), 200);
    // Choosing another page and coming back starts it afresh at the top.
    open(P::dashboard);
    auto *again = qobject_cast<PrinterSettingsView *>(open(P::printers));
    ASSERT_TRUE(again);
    // Here the position must not be kept: going to another page discards this one, and the new
    // view starts at 0. The workspace's own scroll area is checked as well, because it is shared
    // by the pages and could carry an offset over.
    EXPECT_EQ(again->findChild<QScrollArea *>()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(workspace->contentArea()->verticalScrollBar()->value(), 0);
}

TEST_F(Workspace, TheColoursPageKeepsAnUnsavedEditWhenAnUploadResultArrives)
{
    auto *page = qobject_cast<ColorsView *>(open(P::colors));
    ASSERT_TRUE(page);
    // The slider edit is in the draft only.
    page->model().setLevel(BeautyFeature::smoothing, 0.42);
    // A copy of the draft as it stands after the edit. Later the page's draft must still equal it
    // while the store's preset differs, which together show that the edit was neither lost nor
    // saved by accident.
    const ColorPreset draft = page->model().draft();
    ASSERT_TRUE(page->saveButton()->isEnabled());
    uploadResult();
    uploadResult();
    cameraStatusChanged();
    EXPECT_EQ(workspace->pageView(), page);
    EXPECT_EQ(page->model().draft(), draft);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_NE(store().preset(), draft);
    // The page got the content height and follows a resize without a rebuild.
    const int scrollHeight = page->inspectorScroll()->height();
    workspace->resize(1360, 700);
    settle();
    EXPECT_EQ(workspace->pageView(), page);
    EXPECT_LT(page->inspectorScroll()->height(), scrollHeight);
    workspace->resize(1360, 900);
    settle();
    EXPECT_EQ(page->inspectorScroll()->height(), scrollHeight);
}

TEST_F(Workspace, PagesGetTheContentHeightAndTheNewHeightOnResize)
{
    // The Colours page sizes its inspector from the height: 260 less, within 390…650.
    auto *page = qobject_cast<ColorsView *>(open(P::colors));
    ASSERT_TRUE(page);
    // 900 - 260 is 640 and, after the resize, 760 - 260 is 500. Both lie inside the limits of 390
    // and 650, so the check sees the real difference and not a clamped value.
    EXPECT_EQ(page->model().inspectorHeight(), 900 - 260);
    workspace->resize(1200, 760);
    settle();
    EXPECT_EQ(workspace->pageView(), page);
    EXPECT_EQ(page->model().inspectorHeight(), 760 - 260);
}

TEST_F(Workspace, StartAndOverviewAreDrawnAgainOnChanges)
{
    QWidget *overview = open(P::dashboard);
    QPointer<QWidget> old = overview;
    uploadResult();
    EXPECT_NE(workspace->pageView(), overview);
    EXPECT_EQ(viewProblem(workspace->pageView(), P::dashboard), QString());
    // The Overview was tried with a library change; the Start page is tried with a camera status
    // change. Between them both triggers of a rebuild are covered.
    QWidget *start = open(P::start);
    cameraStatusChanged();
    EXPECT_NE(workspace->pageView(), start);
    EXPECT_EQ(viewProblem(workspace->pageView(), P::start), QString());
}

TEST_F(Workspace, ThePrintGuardHoldsThroughALibraryChangeMidPrint)
{
    REQUIRE_PRIVATE_CUPS();
    PrivateCups::Queue rx1{QStringLiteral("WorkspaceRX1"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1"))};
    // Paper tracking is on with 5 sheets left, so a print that went through by mistake would show
    // up in the count as well as in the queue's job number.
    edit([&](RezarEvent &event) {
        event.settings.primaryPrinter = rx1.name();
        event.settings.stripPrinter.clear();
        event.settings.defaultPaper = Paper::postcard;
        event.settings.trackPaper = true;
        event.settings.paperRemaining = 5;
    });
    awaitTask(booth->printing().discovery().devices(true));
    auto *page = qobject_cast<PrinterSettingsView *>(open(P::printers));
    ASSERT_TRUE(page);
    // The queue's last job number before the test print. It must be the same at the end, as the
    // dialog is turned down.
    const int before = PrivateCups::lastJobID(rx1.name());
    auto dialogs = std::make_shared<int>(0);
    // Set up before the print starts, since the dialog is answered while the print is still under
    // way. Returning false declines it, which is why neither a job nor a used sheet is expected
    // afterwards.
    scriptNextDialog(
        [&](PrintDialogWindow &) {
            // While the print dialog is open, an upload ends elsewhere.
            uploadResult();
            EXPECT_EQ(workspace->pageView(), page);
            EXPECT_TRUE(page->isPrinting());
            EXPECT_FALSE(page->controls().testSilent->isEnabled());
            // click() does nothing on a disabled button, so this confirms the guard in effect and
            // not only in appearance. The dialog count of 1 at the end shows that no second print
            // got as far as a dialog.
            page->controls().testSilent->click();   // a second print does not start
            return false;
        },
        dialogs);
    bool done = false;
    // Wraps the page's task to learn when it has finished. The task is moved into the coroutine's
    // own frame, while the flag is a reference to the local variable, which must stay alive until
    // the coroutine ends. The lambda captures nothing; everything it needs comes in as parameters.
    auto run = [](QCoro::Task<void> task, bool &finished) -> QCoro::Task<void> {
        co_await std::move(task);
        finished = true;
    };
    run(page->testPrintCurrentPaper(true), done);
    // The print proceeds through the event loop, so the test keeps that running until the flag is
    // set, for 15 seconds at most.
    ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
    settle();
    EXPECT_EQ(*dialogs, 1);
    EXPECT_EQ(workspace->pageView(), page);
    EXPECT_FALSE(page->isPrinting());
    EXPECT_EQ(store().currentEvent().settings.paperRemaining, 5);
    EXPECT_EQ(PrivateCups::lastJobID(rx1.name()), before);
}

TEST_F(Workspace, TheWelcomeEditorSurvivesALibraryChangeAndCancel)
{
    QWidget *page = open(P::screen);
    // A QPointer turns null when its widget is deleted, so after the editor closes it tells
    // directly whether the card that opened it is still the same living object.
    QPointer<WelcomeCanvasSettingsCard> card = page->findChild<WelcomeCanvasSettingsCard *>();
    ASSERT_TRUE(card);
    bool sawEditor = false;
    // The script is registered before the click because the editor is handled while it is open,
    // inside that click. The checks in here would be skipped silently if no editor came up, so
    // sawEditor is verified afterwards.
    ModalScript::next<WelcomeCanvasEditor>([&](WelcomeCanvasEditor &editor) {
        sawEditor = true;
        EXPECT_TRUE(card->isEditing());
        uploadResult();   // a failing upload's retry while the editor is open
        findButton(&editor, QStringLiteral("Hủy"))->click();
    });
    page->findChild<QAbstractButton *>(QStringLiteral("welcome.canvas.open"))->click();
    settle();
    EXPECT_TRUE(sawEditor);
    ASSERT_TRUE(card);
    EXPECT_EQ(workspace->pageView(), page);
    EXPECT_EQ(page->findChild<WelcomeCanvasSettingsCard *>(), card.data());
    EXPECT_FALSE(card->isEditing());
}

TEST_F(Workspace, TheWelcomeEditorsArtworkChoiceImportsIntoAssets)
{
    const QString picture = root.filePath(QStringLiteral("logo-su-kien.png"));
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    QWidget *page = open(P::screen);
    bool chose = false;
    QStringList filters;
    ModalScript::next<WelcomeCanvasEditor>([&](WelcomeCanvasEditor &editor) {
        editor.document().select(std::nullopt);   // the background's inspector
        settle();
        QAbstractButton *choose = findButton(&editor, QStringLiteral("Chọn hình nền…"));
        if (!choose) {
            // Records the failure and then closes the editor by its cancel button. Merely
            // returning would leave the editor open with nothing to end it, and the click that
            // opened it would go on waiting.
            ADD_FAILURE() << "no artwork choice";
            findButton(&editor, QStringLiteral("Hủy"))->click();
            return;
        }
        // The answer to the file panel has to be ready before the button is pressed, as the panel
        // opens and closes within that click. Its name filters are kept for checking after the
        // editor has closed.
        ModalScript::nextFilePanel([&](QFileDialog &panel) -> std::optional<QString> {
            filters = panel.nameFilters();
            return picture;
        });
        choose->click();   // the file panel runs inside
        chose = true;
        // The copy into "Assets" runs on the store's worker.
        EXPECT_TRUE(waitUntil([&] { return editor.document().draft().settings.backgroundPath.has_value(); }));
        const std::optional<QString> chosen = editor.document().draft().settings.backgroundPath;
        EXPECT_TRUE(chosen && QFileInfo(*chosen).absolutePath() == QDir(store().root()).filePath(QStringLiteral("Assets")));
        EXPECT_TRUE(chosen && QFileInfo::exists(*chosen));
        // Saving is what carries the draft's path into the event; until here only the editor's
        // document knew it. The checks on the stored setting below depend on this step.
        findButton(&editor, QStringLiteral("Lưu & áp dụng"))->click();
    });
    page->findChild<QAbstractButton *>(QStringLiteral("welcome.canvas.open"))->click();
    settle();
    ASSERT_TRUE(chose);
    // A single filter entry must hold all the patterns, so every accepted kind of picture is
    // listed at once and the operator need not switch filters.
    ASSERT_EQ(filters.size(), 1);
    for (const char *pattern : {"*.png", "*.jpg", "*.jpeg", "*.heic", "*.tif", "*.tiff"})
        EXPECT_TRUE(filters.first().contains(QString::fromLatin1(pattern))) << pattern;
    const std::optional<QString> stored = store().currentEvent().settings.backgroundPath;
    ASSERT_TRUE(stored);
    // The slash at the end matters: without it a sibling folder whose name merely begins with
    // "Assets" would be accepted.
    EXPECT_TRUE(stored->startsWith(QDir(store().root()).filePath(QStringLiteral("Assets")) + QLatin1Char('/')));
    QFile copy(*stored);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    QFile original(picture);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Comparing the bytes shows that the picture was copied as it is and not decoded and written
    // again.
    EXPECT_EQ(copy.readAll(), original.readAll());
}

// ---- The Frames page

// The page with its pictures drawn.
FramesView *drawnFrames(QWidget *view)
{
    // A view of another kind gives null, skips the wait and is returned as null, which callers
    // check. Both conditions are needed: the page may still be drawing, or picture jobs may still
    // be running. After 20 seconds the wait ends without failing, leaving the judgement to the
    // caller's own checks.
    auto *page = qobject_cast<FramesView *>(view);
    QElapsedTimer timer;
    timer.start();
    while (page && (page->drawing() || FramePictureJob::busyCount() > 0) && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
    return page;
}

// A flat design in the key colour D3FFFF with `windows` photo windows, in the event's Assets.
QString keyedDesign(RezarStore &store, int windows)
{
    QDir().mkpath(QDir(store.root()).filePath(QStringLiteral("Assets")));
    const QString path = QDir(store.root()).filePath(QStringLiteral("Assets/design-%1.png").arg(windows));
    QImage design(600, 900, QImage::Format_ARGB32);
    design.fill(QColor(0x8A, 0x4B, 0x38));
    QPainter painter(&design);
    // Windows are 220 high and start 260 apart, at 40, 300 and 560. The third ends at 780 within
    // the 900 of the design; a fourth would begin at 820 and run past the bottom, so ask for three
    // at most.
    for (int i = 0; i < windows; ++i)
        painter.fillRect(QRect(60, 40 + i * 260, 480, 220), QColor(0xD3, 0xFF, 0xFF));
    // The painter must let go of the image before it is saved.
    painter.end();
    EXPECT_TRUE(design.save(path, "PNG"));
    return path;
}

// Slots are given as fractions of the frame: tops at 0.05, 0.31 and 0.57, each 0.22 high. Three
// end at 0.79; a fourth would reach 1.05 and leave the frame, so use this with up to three.
FrameTemplate classicFrame(const QString &name, int slots)
{
    QList<PhotoSlot> list;
    for (int i = 0; i < slots; ++i)
        list.append(PhotoSlot(0.08, 0.05 + 0.26 * i, 0.84, 0.22));
    return FrameTemplate(name, Paper::postcard, false, {}, {}, QStringLiteral("F3EDE2"), QStringLiteral("292C28"),
                         QStringLiteral("a moment to keep."), list);
}

// Delivers a mouse event straight to the widget, without moving a real pointer. `buttons` is the
// state after the event: the left button while pressing and dragging, none on release.
void mouse(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_F(Workspace, AFramesSliderDragKeepsItsSliderThroughTheSaves)
{
    edit([](RezarEvent &event) { event.templates = {classicFrame(QStringLiteral("Cổ điển"), 3)}; });
    FramesView *page = drawnFrames(open(P::frames));
    ASSERT_TRUE(page);
    StudioSlider *slider = page->controls().slotSliders[1];   // Y of slot 1
    ASSERT_TRUE(slider->isVisible());
    // Compared after the drag. More than one save beyond this count means that the store was
    // written at least once before the final save, so the slider did live through saves in
    // mid-drag.
    const int saves = store().saveCount();
    const int y = slider->height() / 2;
    mouse(slider, QEvent::MouseButtonPress, QPointF(slider->width() * 0.1, y), Qt::LeftButton);
    // Starts below any position a slot can have here, so the first step is compared too. Each
    // further step moves 5 % of the width to the right, from 15 % to 35 %, and has to store a
    // larger value than the one before.
    double last = -1;
    for (int step = 1; step <= 5; ++step) {
        mouse(slider, QEvent::MouseMove, QPointF(slider->width() * (0.1 + 0.05 * step), y), Qt::LeftButton);
        QTest::qWait(300);   // the coalesced save runs between the steps
        EXPECT_EQ(workspace->pageView(), page) << step;
        EXPECT_EQ(page->controls().slotSliders[1], slider) << step;
        const double stored = store().currentEvent().templates[0].slots[0].y;
        EXPECT_GT(stored, last) << step;
        EXPECT_DOUBLE_EQ(slider->value(), stored) << step;
        last = stored;
    }
    // Released where the last step ended, 0.1 + 0.05 × 5 = 0.35 of the width, so letting go adds
    // no movement of its own.
    mouse(slider, QEvent::MouseButtonRelease, QPointF(slider->width() * 0.35, y), Qt::NoButton);
    EXPECT_GT(store().saveCount(), saves + 1);
}

TEST_F(Workspace, TheLayeredEditorKeepsItsPageThroughTwentyFiveChangesAndTwentyUndos)
{
    FrameTemplate first = classicFrame(QStringLiteral("Lớp một"), 2);
    first.canvas = FrameCanvas::from(first.slots, QStringLiteral("FDE7D8"), QStringLiteral("Tiệc"), first.ink);
    FrameTemplate second = classicFrame(QStringLiteral("Lớp hai"), 1);
    second.canvas = FrameCanvas::from(second.slots, QStringLiteral("FFFFFF"), QString(), second.ink);
    edit([&](RezarEvent &event) { event.templates = {first, second}; });
    FramesView *page = drawnFrames(open(P::frames));
    ASSERT_TRUE(page);
    // Held as a QPointer so that the end of the test can tell that this editor was really
    // destroyed, not just taken off the page.
    QPointer<FrameCanvasEditorView> editor = qobject_cast<FrameCanvasEditorView *>(page->designArea());
    ASSERT_TRUE(editor);
    auto *add = editor->findChild<QAbstractButton *>(QStringLiteral("add.rectangle"));
    ASSERT_TRUE(add);
    // Reads the store afresh on each call, so the counts show what was written to the event and
    // not what the editor holds. It needs the first template to have a canvas.
    auto layers = [&] { return store().currentEvent().templates[0].canvas->layers.size(); };
    const qsizetype start = layers();
    const int saves = store().saveCount();
    for (int i = 1; i <= 25; ++i) {
        add->click();
        settle();
        ASSERT_EQ(workspace->pageView(), page) << i;
        ASSERT_EQ(page->designArea(), editor.data()) << i;
        EXPECT_EQ(layers(), start + i);
    }
    EXPECT_GE(store().saveCount(), saves + 1);
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(editor->undoButton()->isEnabled()) << i;
        editor->undoButton()->click();
        settle();
        ASSERT_EQ(workspace->pageView(), page) << i;
        ASSERT_EQ(page->designArea(), editor.data()) << i;
    }
    // After 25 additions exactly 20 steps can be taken back: the oldest five have dropped out of
    // the history, so their rectangles remain and the count ends at start + 5.
    EXPECT_FALSE(editor->undoButton()->isEnabled());
    EXPECT_EQ(layers(), start + 5);
    // Fails only if a save is still waiting and cannot be written. With nothing pending,
    // savePendingChanges() is not called at all.
    EXPECT_FALSE(store().hasPendingSave() && !store().savePendingChanges());

    // Another template gets a fresh editor: nothing to undo, so nothing of the first reaches it.
    page->model().select(second.id);
    settle();
    auto *fresh = qobject_cast<FrameCanvasEditorView *>(page->designArea());
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(fresh->inputs().templateID, second.id);
    EXPECT_FALSE(fresh->model().canUndo());
    // The second template's canvas must equal the one it was created with: neither the additions
    // nor the undo steps of the first may have leaked into it.
    EXPECT_EQ(store().currentEvent().templates[1].canvas, second.canvas);
    Screenshot::save(workspace.get(), QStringLiteral("Studio/frames-page-layered-editor"));
}

TEST_F(Workspace, TheFramesDetectionUndoSurvivesTheSave)
{
    const QString design = keyedDesign(store(), 3);
    edit([&](RezarEvent &event) {
        // Starts with one slot over a design that has three windows, so detection has something
        // visible to change: the count goes from 1 to 3, and back to 1 on undo.
        FrameTemplate t = classicFrame(QStringLiteral("Canva"), 1);
        t.overlayPath = design;
        t.sourceImagePath = design;
        event.templates = {t};
    });
    FramesView *page = drawnFrames(open(P::frames));
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->controls().redetect->isVisible());
    const int saves = store().saveCount();
    page->controls().redetect->click();
    QElapsedTimer timer;
    timer.start();
    // Waits for both the end of the detection and a new save, because the point is the undo step
    // after the save has happened. If 20 seconds pass first, the checks below report what is
    // lacking.
    while ((page->model().busy() || store().saveCount() == saves) && timer.elapsed() < 20000)
        QTest::qWait(20);
    settle();
    EXPECT_EQ(store().currentEvent().templates[0].slots.size(), 3);
    EXPECT_GT(store().saveCount(), saves);
    EXPECT_EQ(workspace->pageView(), page);
    EXPECT_TRUE(page->model().canUndoDetection());
    EXPECT_TRUE(page->controls().undoDetection->isVisible());
    page->controls().undoDetection->click();
    settle();
    EXPECT_EQ(store().currentEvent().templates[0].slots.size(), 1);
}

TEST_F(Workspace, TheFramesExportGoesThroughTheProgramsSavePanel)
{
    edit([](RezarEvent &event) { event.templates = {classicFrame(QStringLiteral("Cổ điển"), 2)}; });
    FramesView *page = drawnFrames(open(P::frames));
    ASSERT_TRUE(page);
    const QString target = QDir(root.path()).filePath(QStringLiteral("out.tazuframe"));
    QString proposed;
    // The panel is answered with a path in the temporary folder. The name it proposed is noted
    // first, since the answer replaces it and only the beginning of that name is checked.
    ModalScript::nextFilePanel([&](QFileDialog &panel) -> std::optional<QString> {
        proposed = panel.selectedFiles().value(0);
        return target;
    });
    page->controls().exportAction->trigger();
    settle();
    EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(QStringLiteral("khung-"))) << proposed.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(Workspace, FramesPageScreenshots)
{
    edit([](RezarEvent &event) {
        FrameTemplate off = classicFrame(QStringLiteral("Tối giản"), 2);
        off.enabled = false;
        FrameTemplate layered = classicFrame(QStringLiteral("Canvas cưới"), 2);
        layered.canvas = FrameCanvas::from(layered.slots, QStringLiteral("FDE7D8"), QStringLiteral("{{ten_su_kien}}"),
                                           layered.ink);
        // One frame of each look: a plain one, a switched-off one and a layered one. The layered
        // frame is at index 2, where it is selected further down.
        event.templates = {classicFrame(QStringLiteral("Cổ điển"), 3), off, layered};
    });
    FramesView *page = drawnFrames(open(P::frames));
    ASSERT_TRUE(page);
    page->model().setSample(true);
    page->model().setSlotIndex(1);
    drawnFrames(page);
    EXPECT_FALSE(page->controls().headerStacked);
    Screenshot::save(workspace.get(), QStringLiteral("Workspace/frames-classic"));
    Screenshot::save(page, QStringLiteral("Workspace/frames-classic-whole-page"));

    // The header's arrangement depends on the width: side by side at 1360 and stacked at 1050. The
    // same page object has to make that change by itself, without being rebuilt.
    workspace->resize(1050, 720);
    drawnFrames(page);
    EXPECT_EQ(workspace->pageView(), page);
    EXPECT_TRUE(page->controls().headerStacked);
    Screenshot::save(workspace.get(), QStringLiteral("Workspace/frames-classic-narrow"));
    workspace->resize(1360, 900);

    page->model().select(store().currentEvent().templates[2].id);
    drawnFrames(page);
    Screenshot::save(workspace.get(), QStringLiteral("Workspace/frames-layered-compact"));
    page->controls().allFrames->click();
    drawnFrames(page);
    Screenshot::save(workspace.get(), QStringLiteral("Workspace/frames-layered-all"));

    edit([](RezarEvent &event) { event.templates.clear(); });
    drawnFrames(page);
    EXPECT_TRUE(page->controls().emptyState->isVisible());
    Screenshot::save(workspace.get(), QStringLiteral("Workspace/frames-empty"));
}

} // namespace

namespace {

// The album page and the Overview's latest moments show the sessions' own pictures; the
// album page stays through a library change, and its slideshow button opens the booth's
// slideshow window.
TEST_F(Workspace, TheAlbumPageAndTheOverviewTilesShowTheSessions)
{
    // Two more sessions, this time with a print on disk. With the one from SetUp() there are three
    // tiles, of which only these two can ever get a picture; that is why the wait below looks for
    // exactly 2.
    for (int i = 0; i < 2; ++i) {
        addSession();
        QImage print(600, 900, QImage::Format_RGB32);
        print.fill(QColor(0xB6, 0x4C, 0x2F));
        ASSERT_TRUE(print.save(store().library().sessions.last().output, "JPEG"));
    }
    QWidget *overview = open(P::dashboard);
    const QList<MediaThumbnail *> latest = overview->findChildren<MediaThumbnail *>();
    EXPECT_EQ(latest.size(), 3);
    // The pictures arrive after the page is shown, so the test waits for them instead of looking
    // once.
    EXPECT_TRUE(waitUntil([&] {
        return std::count_if(latest.cbegin(), latest.cend(), [](MediaThumbnail *t) { return !t->image().isNull(); }) == 2;
    }));
    Screenshot::save(workspace.get(), QStringLiteral("Workspace/overview-latest-moments"));

    auto *album = qobject_cast<AlbumView *>(open(P::album));
    ASSERT_TRUE(album);
    EXPECT_EQ(album->grid()->records().size(), 3);
    uploadResult();
    uploadResult();
    EXPECT_EQ(workspace->pageView(), album);
    EXPECT_FALSE(store().hasSlideshowWindow());
    // If no button carries this title, nothing is clicked and the check after the loop fails, so a
    // renamed button does not go unnoticed.
    for (StyledButton *button : album->actionButtons()) {
        if (button->label().text == QStringLiteral("Trình chiếu"))
            QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(store().hasSlideshowWindow());
    // Closed here so that the extra window is gone before the fixture takes down the workspace and
    // its booth.
    store().closeSlideshowWindow();
}

// ---- What the operator reads: names with "&", this computer's name, this build's Sony paths

QString accessibleName(QObject *control)
{
    // Gives the name a screen reader would be told, or an empty string if the object has no
    // accessible interface.
    QAccessibleInterface *item = QAccessible::queryAccessibleInterface(control);
    return item ? item->text(QAccessible::Name) : QString();
}

// Every text the widgets under `root` can show: each string property (text, tooltip,
// placeholder, window title, accessible name and description…), painted button labels and
// pills, combo box entries, message box texts and the entries of their menus.
QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    QList<QObject *> objects{root};
    for (QObject *child : root->findChildren<QObject *>())
        objects.append(child);
    // Going through the properties covers widget types nobody listed here, and menu entries too,
    // since a QAction under the root is an object with string properties of its own. Only
    // properties of exactly type QString are read. Object names are among them, so these are
    // scanned along with the visible texts.
    for (QObject *object : std::as_const(objects)) {
        const QMetaObject *meta = object->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.isReadable() && property.metaType() == QMetaType::fromType<QString>())
                texts.append(property.read(object).toString());
        }
        // The cases from here on add texts that the property scan may not deliver, such as painted
        // labels and the entries of a closed combo box. A text collected twice does no harm,
        // because callers only search the list.
        if (auto *button = qobject_cast<StyledButton *>(object))
            texts.append(button->label().text);
        if (auto *pill = qobject_cast<Pill *>(object))
            texts.append(pill->text());
        if (auto *combo = qobject_cast<QComboBox *>(object)) {
            for (int i = 0; i < combo->count(); ++i)
                texts.append(combo->itemText(i));
        }
        if (auto *box = qobject_cast<QMessageBox *>(object))
            texts << box->text() << box->informativeText() << box->detailedText();
    }
    texts.removeAll(QString());
    return texts;
}

// This computer is "máy tính" in the booth's words, not "Mac" ("macOS" names the system).
QStringList namingMac(const QStringList &texts, const QString &where)
{
    // The word boundaries and the case keep other words out: "Mac." is found, while "macOS" and
    // "MacBook" are not. Being static, the pattern is built once for all the scans.
    static const QRegularExpression mac(QStringLiteral("\\bMac\\b"));
    QStringList found;
    for (const QString &text : texts) {
        if (mac.match(text).hasMatch())
            found.append(where + QStringLiteral(": ") + text);
    }
    return found;
}

TEST_F(Workspace, EventNamesWithAnAmpersandShowAsTypedInTheEventPicker)
{
    // Three ways an ampersand goes wrong in Qt button and menu texts, where a single & marks the
    // next character as a shortcut and && stands for one &: between words, already doubled, and at
    // the very end.
    const QStringList names{QStringLiteral("Tiệc cưới Minh & Lan"), QStringLiteral("A && B"), QStringLiteral("Tiệc &")};
    QList<QUuid> ids;
    Library library = store().library();
    for (const QString &name : names) {
        RezarEvent event = library.events.first();
        event.id = QUuid::createUuid();
        event.name = name;
        library.events.append(event);
        ids.append(event.id);
    }
    store().setLibrary(std::move(library));
    auto *picker = workspace->findChild<QPushButton *>(QStringLiteral("workspace.eventMenu"));
    ASSERT_TRUE(picker);
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        store().selectEvent(ids[i]);
        settle();
        EXPECT_EQ(accessibleName(picker), names[i] + QStringLiteral("  ▾"));
        // A button takes a shortcut from an & in its text. An empty one shows that the name was
        // shown as text and not read as a mnemonic.
        EXPECT_TRUE(picker->shortcut().isEmpty());
    }
    Screenshot::save(workspace.get(), QStringLiteral("Workspace/event-picker-ampersand"));

    // The picker's menu: one entry per event, each reading as its name.
    QStringList entries;
    bool shot = false;
    // The menu keeps the click from returning until it closes, so the test reads it from a timer
    // that runs meanwhile. The timer stops as soon as it finds the menu, to read it once, and
    // closing the menu then lets the click return.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        entries.append(MenuEntries::shownNames(menu));
        EXPECT_EQ(MenuEntries::withShortcut(menu), QStringList());
        shot = !Screenshot::save(menu, QStringLiteral("Workspace/event-picker-ampersand-menu")).isEmpty();
        menu->close();
    });
    poll.start();
    picker->click();
    // Built from the library itself, so the event the booth starts with is included and the order
    // of the entries is checked as well.
    QStringList expected;
    for (const RezarEvent &event : store().library().events)
        expected.append(event.name);
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(shot);
}

// The pages, with the states that change their texts, and the sheets and dialogs they open.
// (The events page's delete confirmation is not opened here.)
TEST_F(Workspace, NoPageSheetOrDialogCallsThisComputerAMac)
{
    // Without a stored PIN the pages show one set of texts, with one another. Both states are
    // scanned, and the label passed along tells in which of them a text was found.
    Secrets::remove(Secrets::adminPIN);
    QStringList found;
    const auto scanPages = [&](const QString &state) {
        for (const WorkspacePage &row : WorkspacePages::all()) {
            store().setPage(row.page);
            settle();
            found += namingMac(shownTexts(workspace.get()), row.title + state);
        }
    };
    scanPages(QStringLiteral(" (no PIN, no album server)"));
    edit([](RezarEvent &event) {
        event.settings.cloudURL = QStringLiteral("https://anh.example.vn");
        event.settings.cloudEnabled = true;
        event.settings.localSharingEnabled = true;
    });
    Secrets::setPIN(QStringLiteral("2468"));
    scanPages(QStringLiteral(" (PIN stored, own album server)"));

    const RezarEvent event = store().currentEvent();
    // Shows a sheet, scans it and deletes it, so each caller hands over a sheet made with new and
    // must not touch it again.
    const auto scanSheet = [&](QWidget *sheet, const QString &name) {
        sheet->show();
        settle();
        found += namingMac(shownTexts(sheet), name);
        delete sheet;
    };
    scanSheet(new NewEventSheet(store()), QStringLiteral("new event sheet"));
    scanSheet(new WebProjectPickerSheet(booth->sharing()), QStringLiteral("cloud project picker"));
    scanSheet(new MasterAlbumQRSheet(store(), event), QStringLiteral("master album QR sheet"));
    scanSheet(new WelcomeCanvasEditor(store(), event), QStringLiteral("welcome canvas editor"));
    scanSheet(new DeletePINSheet, QStringLiteral("session delete PIN sheet"));

    // A session's detail sheet and its delete confirmation.
    const QUuid id = store().library().sessions.last().id;
    // The PIN is taken away so that requestDelete() is expected to lead to the confirmation, which
    // is asserted below. The PIN sheet has already been scanned by itself above.
    Secrets::remove(Secrets::adminPIN);
    auto *detail = new SessionDetail(store(), &booth->sharing(), id, workspace.get());
    detail->show();
    detail->requestDelete();
    settle();
    ASSERT_TRUE(detail->confirmation());
    found += namingMac(shownTexts(detail->confirmation()), QStringLiteral("session delete confirmation"));
    detail->confirmation()->close();
    // The detail sheet comes last because scanSheet() deletes it, and the confirmation had to be
    // read while the sheet was alive. Deleting it here also takes it off the workspace, its
    // parent, so it is not deleted twice.
    scanSheet(detail, QStringLiteral("session detail"));

    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// No vendor adapter is linked into this build, also when an adapter folder lies beside it
// (the bundle's resources hold an empty one) or the simulated camera stands in.
TEST_F(Workspace, TheSecurityPageSaysSonyUSBGoesThroughGphoto2AndTheSimulatedCamera)
{
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("CrAdapter")));
    // The old value is kept because the environment belongs to the whole test process. It is put
    // back as soon as the page has been built, before any check that could end the test early. An
    // empty old value is treated like an unset one.
    const QByteArray previous = qgetenv("TAZU_RESOURCES");
    qputenv("TAZU_RESOURCES", QFile::encodeName(resources.path()));
    store().setPage(P::security);
    settle();
    if (previous.isEmpty())
        qunsetenv("TAZU_RESOURCES");
    else
        qputenv("TAZU_RESOURCES", previous);
    const QStringList texts = shownTexts(workspace->pageView());
    // Picks the first text that holds the marker; value(0) gives an empty string if there is none,
    // which makes the next check fail rather than crash.
    const QString scope = texts.filter(QStringLiteral("Chưa triển khai:")).value(0);
    EXPECT_TRUE(scope.contains(QStringLiteral("Sony USB hiện kết nối qua gphoto2 và camera mô phỏng (bản này không kèm "
                                              "SDK của hãng Sony); vẫn cần nghiệm thu trên A7 IV/FX3 thực tế.")))
        << scope.toStdString();
    EXPECT_FALSE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("SDK chính hãng")));
    Screenshot::save(workspace.get(), QStringLiteral("Workspace/security-this-build"));
}

} // namespace
