/*
 * Drives the running application through one complete guest session and saves numbered screenshots
 * along the way. start() queues run(), which awaits walk() and turns its outcome into the exit
 * code: 0 when it completes, 1 when an exception stops it. walk() repeats one pattern: wait with
 * until(), check with require(), take a shot, then click the button leading to the next screen.
 * The order of the steps is fixed, since each wait depends on the click before it. The tour
 * changes the store's library and sends a print through the normal print button.
 */
#include "App/BoothTour.h"

#include "App/App.h"
#include "App/AppCamera.h"
#include "App/StudioWorkspaceView.h"
#include "Camera/CameraService.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "Rezar/RezarDoneChrome.h"
#include "GuestFlow/RezarDoneLinks.h"
#include "Rezar/RezarDoneScreen.h"
#include "Rezar/RezarEditScreen.h"
#include "Rezar/RezarFramesScreen.h"
#include "Rezar/RezarPrintDrawer.h"
#include "Rezar/RezarReadyScreen.h"
#include "Rezar/RezarView.h"
#include "Store/RezarStore.h"
#include "Welcome/KioskWelcomeView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using Step = RezarViewModel::Step;
using DoneDrawer = RezarViewModel::DoneDrawer;

// Waits on the event loop until `done` holds or `limit` passed; whether it holds.
QCoro::Task<bool> until(std::function<bool()> done, std::chrono::milliseconds limit)
{
    // The time is counted in pauses, not read from a clock, so a busy event loop stretches the
    // limit. With a limit of 10 s there are 100 checks 100 ms apart, plus a last one after the
    // final pause.
    for (auto waited = 0ms; waited < limit; waited += 100ms) {
        if (done())
            co_return true;
        QCoro::Task<void> pause = QCoro::sleepFor(100ms);
        co_await pause;
    }
    co_return done();
}

// The exception leaves walk() and is caught in run(), so a failed check ends the whole tour with
// this text.
void require(bool holds, const QString &what)
{
    if (!holds)
        throw std::runtime_error(what.toStdString());
}

// The step's screen may be the wanted type itself or a wrapper around it, and findChild() does not
// test the object it is called on. Returns null when there is no view, no screen or no match,
// which lets the waits poll it.
template<class T>
T *shownScreen(RezarView *view)
{
    QWidget *screen = view ? view->stepScreen() : nullptr;
    if (!screen)
        return nullptr;
    if (auto *own = qobject_cast<T *>(screen))
        return own;
    return screen->findChild<T *>();
}

// The welcome screen's start button: the one over the start button's place.
QAbstractButton *welcomeStart(KioskWelcomeView *welcome)
{
    const QPoint centre = welcome->startButtonRect().center().toPoint();
    for (auto *button : welcome->findChildren<QAbstractButton *>()) {
        // The button's position is mapped into the welcome view's coordinates, as it may be nested
        // in other widgets. A start rectangle at (100, 200) sized 300 by 80 has its centre at
        // (250, 240), and the first visible button covering that point is taken.
        const QRect place(button->mapTo(welcome, QPoint(0, 0)), button->size());
        if (button->isVisible() && place.contains(centre))
            return button;
    }
    return nullptr;
}

// Matches on the drawer a button opens rather than on its position or text. Null means that the
// toolbar has no such button.
QAbstractButton *toolbarButton(RezarDoneScreen *done, DoneDrawer drawer)
{
    for (RezarToolbarButton *button : done->toolbarButtons())
        if (button->item().drawer == drawer)
            return button->button();
    return nullptr;
}

} // namespace

std::unique_ptr<BoothTour> BoothTour::fromArguments(TazuRezarApp &app, const QStringList &arguments)
{
    // Gives an empty string both for a missing switch and for one at the very end. An empty folder
    // means no tour, so "--tour" without a value starts nothing.
    const auto value = [&](const QString &name) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
    };
    Options options{value(QStringLiteral("--tour")), value(QStringLiteral("--tour-printer")),
                    value(QStringLiteral("--tour-album"))};
    if (options.folder.isEmpty())
        return nullptr;
    return std::make_unique<BoothTour>(app, options);
}

BoothTour::BoothTour(TazuRezarApp &app, Options options) : m_app(app), m_options(std::move(options)) {}

void BoothTour::start()
{
    // Waits for the event loop, because run() ends with exit(), which has no effect before the
    // loop is running. The coroutine's task is not kept; it continues on its own from its first
    // suspension.
    QTimer::singleShot(0, this, [this] { run(); });
}

void BoothTour::say(const QString &line)
{
    std::fputs(qPrintable(QStringLiteral("tour: ") + line + u'\n'), stdout);
    // Flushed per line so that progress shows up at once even when the output goes to a pipe or a
    // file.
    std::fflush(stdout);
}

void BoothTour::shot(const QString &name)
{
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    QDir().mkpath(m_options.folder);
    // The counter is padded to two digits so that the files sort in tour order: the first shot is
    // 01-workspace.png. The number is used up even if saving fails, and in that case no line is
    // printed.
    const QString path = QDir(m_options.folder)
                             .filePath(QStringLiteral("%1-%2.png").arg(++m_shots, 2, 10, QLatin1Char('0')).arg(name));
    if (m_app.window()->grab().save(path, "PNG"))
        say(QStringLiteral("screenshot ") + path);
}

QCoro::Task<void> BoothTour::run()
{
    int code = 0;
    try {
        co_await walk();
        say(QStringLiteral("done"));
    } catch (const std::exception &error) {
        // Taken before exiting, while the window still shows the state in which the step failed.
        shot(QStringLiteral("failed"));
        say(QStringLiteral("FAILED ") + QString::fromUtf8(error.what()));
        code = 1;
    }
    QCoreApplication::exit(code);
}

QCoro::Task<void> BoothTour::walk()
{
    RezarStore *store = m_app.store();
    QMainWindow *window = m_app.window();
    // The tour does not sign in by itself. It waits up to two minutes for a signed-in store and
    // for the workspace to exist.
    QCoro::Task<bool> wait1 = until([&] { return store->signedIn() && window->findChild<StudioWorkspaceView *>(); }, 120s);
    const bool held1 = co_await wait1;
    require(held1, QStringLiteral("the booth did not sign in"));
    say(QStringLiteral("signed in"));

    // The camera, as the operator connects it.
    CameraService *camera = &m_app.booth().cameraService();
    // A camera that is already connected keeps its source; the webcam is chosen only when there is
    // none.
    if (!camera->connected()) {
        camera->chooseSource(CameraService::Source::webcam);
        QCoro::Task<void> connecting = camera->connect();
        co_await connecting;
    }
    require(camera->connected(), QStringLiteral("camera: ") + camera->status());
    say(QStringLiteral("camera: ") + camera->status());

    // The event, as the operator readies it: a postcard frame by default, its paper in the
    // printer, the account's album for the guests' links. The tour is a driver, not a page:
    // it puts the readied library in place as a whole (the one writer of whole libraries
    // besides the loading, the sign-in and the account switch).
    Library library = store->library();
    // Refers into the local copy, so nothing below reaches the store until setLibrary().
    RezarEvent &event = library.events[store->eventIndex()];
    std::optional<FrameTemplate> frame;
    // The first postcard frame wins. It is copied, so its id and name stay usable after the
    // library has been replaced.
    for (const FrameTemplate &candidate : event.templates)
        if (candidate.paper == Paper::postcard && !frame)
            frame = candidate;
    require(frame.has_value(), QStringLiteral("the event has no postcard frame"));
    EventSettings &s = event.settings;
    s.defaultFrameID = frame->id;
    s.defaultPaper = Paper::postcard;
    if (!m_options.printer.isEmpty())
        s.primaryPrinter = m_options.printer;
    // Without an album argument, the event keeps its own cloud setting and slug.
    if (!m_options.album.isEmpty()) {
        s.cloudEnabled = true;
        s.slug = m_options.album;
    }
    // These settings fit the walk below, which expects a frame picker, a ready screen and a
    // countdown, and fails when one of them does not appear.
    s.showFrameSelector = true;
    s.readyScreen = true;
    s.readyAutoStartSeconds = 0;
    s.review = true;
    s.countdown = 3;
    // Has to come before the guest screen is opened, so that the session starts with the prepared
    // event.
    store->setLibrary(library);
    say(QStringLiteral("event \"%1\": frame \"%2\", printer %3, album %4")
            .arg(event.name, frame->name, s.primaryPrinter, s.slug));
    shot(QStringLiteral("workspace"));

    store->setRezarOpen(true);
    RezarView *view = nullptr;
    // The condition also stores the view it finds, so the pointer is set once the wait has
    // succeeded. The waits for the screens below work the same way.
    QCoro::Task<bool> wait2 = until([&] { return (view = window->findChild<RezarView *>()) != nullptr; }, 10s);
    const bool held2 = co_await wait2;
    require(held2, QStringLiteral("the guest screen did not open"));
    // A reference into the view, used to the end of the walk, so the guest screen must stay open
    // until then.
    RezarViewModel &m = view->model();

    KioskWelcomeView *welcome = nullptr;
    QCoro::Task<bool> wait3 = until([&] { return (welcome = shownScreen<KioskWelcomeView>(view)) != nullptr; }, 10s);
    const bool held3 = co_await wait3;
    require(held3, QStringLiteral("no welcome screen"));
    QCoro::Task<void> pause12 = QCoro::sleepFor(500ms);
    co_await pause12;
    shot(QStringLiteral("welcome"));
    QAbstractButton *start = welcomeStart(welcome);
    require(start, QStringLiteral("no start button on the welcome screen"));
    start->click();

    RezarFramesScreen *frames = nullptr;
    QCoro::Task<bool> wait4 = until([&] { return (frames = shownScreen<RezarFramesScreen>(view)) != nullptr; }, 10s);
    const bool held4 = co_await wait4;
    require(held4, QStringLiteral("no frame picker: ") + m.status().message());
    for (RezarFrameCard *card : frames->cards())
        if (card->frame().id == frame->id)
            card->click();
    QCoro::Task<void> pause13 = QCoro::sleepFor(500ms);
    co_await pause13;
    shot(QStringLiteral("frame"));
    frames->continueButton()->click();

    RezarReadyScreen *ready = nullptr;
    QCoro::Task<bool> wait5 = until([&] { return (ready = shownScreen<RezarReadyScreen>(view)) != nullptr; }, 10s);
    const bool held5 = co_await wait5;
    require(held5, QStringLiteral("no ready screen: ") + m.status().message());
    QCoro::Task<void> pause14 = QCoro::sleepFor(1500ms);
    co_await pause14;   // the live picture comes in
    shot(QStringLiteral("ready"));
    ready->startButton()->click();

    // The step alone is not enough: the countdown must have reached at least 1, or the shot could
    // miss it.
    QCoro::Task<bool> wait6 = until([&] { return m.step() == Step::capture && m.captureRun().countdown() >= 1; }, 10s);
    const bool held6 = co_await wait6;
    require(held6, QStringLiteral("no countdown: ") + m.status().message());
    QCoro::Task<void> pause15 = QCoro::sleepFor(600ms);
    co_await pause15;
    shot(QStringLiteral("countdown"));
    // The edit step may be entered while work is still going on, so both conditions have to hold.
    QCoro::Task<bool> wait7 = until([&] { return m.step() == Step::edit && !m.status().working(); }, 180s);
    const bool held7 = co_await wait7;
    require(held7, QStringLiteral("the capture did not end on the edit step: ") + m.status().message());
    QCoro::Task<bool> wait9 = until([&] { return !m.renderer().busy(); }, 60s);
    // The result is dropped on purpose of the flow: a renderer still busy after 60 s does not fail
    // the tour, and the shot is taken as it is.
    co_await wait9;
    QCoro::Task<void> pause16 = QCoro::sleepFor(500ms);
    co_await pause16;
    shot(QStringLiteral("edit"));
    RezarEditScreen *edit = shownScreen<RezarEditScreen>(view);
    require(edit, QStringLiteral("no edit screen"));
    edit->actionBar()->finishButton()->click();

    QCoro::Task<bool> wait8 = until([&] { return m.step() == Step::done && !m.status().working(); }, 180s);
    const bool held8 = co_await wait8;
    require(held8, QStringLiteral("the session did not finish: ") + m.status().message());
    QCoro::Task<bool> wait10 = until([&] { return RezarDoneLinks::sessionShareLink(m).has_value(); }, 60s);
    co_await wait10;
    // Read once after the wait and reused below. A missing link does not stop the tour here; the
    // QR drawer is opened and photographed first, and only then is the link required.
    const std::optional<QString> link = RezarDoneLinks::sessionShareLink(m);
    say(QStringLiteral("share link ") + link.value_or(QStringLiteral("(none)")));
    // The event's album link, as its master QR code shows it.
    say(QStringLiteral("album link ") + RezarStore::masterAlbumURL(store->currentEvent()));
    QCoro::Task<void> pause17 = QCoro::sleepFor(500ms);
    co_await pause17;
    shot(QStringLiteral("done"));

    RezarDoneScreen *done = shownScreen<RezarDoneScreen>(view);
    require(done, QStringLiteral("no done screen"));
    QAbstractButton *qr = toolbarButton(done, DoneDrawer::qr);
    require(qr, QStringLiteral("no QR button on the done screen"));
    qr->click();
    QCoro::Task<void> pause18 = QCoro::sleepFor(900ms);
    co_await pause18;   // the drawer spring
    shot(QStringLiteral("done-qr"));
    require(link.has_value(), QStringLiteral("the session got no share link"));

    QAbstractButton *printer = toolbarButton(done, DoneDrawer::print);
    require(printer, QStringLiteral("no print button on the done screen"));
    printer->click();
    QCoro::Task<void> pause19 = QCoro::sleepFor(900ms);
    co_await pause19;
    // The drawer's body may contain the print drawer or be it. findChild() covers only the first
    // case, so the cast below covers the second.
    RezarPrintDrawer *drawer = done->drawerBody() ? done->drawerBody()->findChild<RezarPrintDrawer *>() : nullptr;
    if (!drawer && done->drawerBody())
        drawer = qobject_cast<RezarPrintDrawer *>(done->drawerBody());
    require(drawer, QStringLiteral("no print drawer"));
    drawer->printButton()->click();
    // A notice or a status message ends the wait, whichever comes first. Only the notice counts as
    // success, so a message alone, or neither within 60 s, fails the check below.
    QCoro::Task<bool> answered = until([&] { return m.directPrint().notice().has_value() || !m.status().message().isEmpty(); }, 60s);
    co_await answered;
    require(m.directPrint().notice().has_value(), QStringLiteral("the print was refused: ") + m.status().message());
    QCoro::Task<void> pause20 = QCoro::sleepFor(500ms);
    co_await pause20;
    shot(QStringLiteral("printed"));
    // Taken from the store and not from the tour's options, so a printer is also named when none
    // was given on the command line.
    say(QStringLiteral("printed on ") + store->currentEvent().settings.primaryPrinter);
}
