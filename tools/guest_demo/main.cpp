// guest_demo: one guest session of a capture mode, run headless on the simulated camera into
// a data folder, printing the time each step took.
//
//   guest_demo --data-dir <folder> [--mode photo|gif|boomerang] [--review on|off]
//              [--countdown <1…10>]
//
// The store in <folder> is used as it is (a new one is made when the folder is empty); the
// session is signed in for the run and shot in simulation mode.

#include "GuestFlow/RezarViewModel.h"
#include "Store/RezarStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

// The switch has no default, so a compiler that checks enum switches can flag a newly added step.
// A value outside the list falls through to the empty string.
QString stepName(RezarViewModel::Step step)
{
    switch (step) {
    case RezarViewModel::Step::welcome: return QStringLiteral("welcome");
    case RezarViewModel::Step::frames: return QStringLiteral("frames");
    case RezarViewModel::Step::guest: return QStringLiteral("guest");
    case RezarViewModel::Step::ready: return QStringLiteral("ready");
    case RezarViewModel::Step::capture: return QStringLiteral("capture");
    case RezarViewModel::Step::edit: return QStringLiteral("edit");
    case RezarViewModel::Step::done: return QStringLiteral("done");
    }
    return {};
}

// Flushes after each line, so progress shows up at once even when stdout is a pipe or a file and
// would otherwise be buffered.
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Must run before QApplication is constructed, because the platform plugin is picked there. A
    // value already set in the environment wins, so the run can still be shown on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data-dir"), QStringLiteral("Data folder of the store."), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("mode"), QStringLiteral("photo, gif or boomerang."), QStringLiteral("mode"),
                      QStringLiteral("photo")});
    parser.addOption({QStringLiteral("review"), QStringLiteral("on or off (photo)."), QStringLiteral("on|off"),
                      QStringLiteral("on")});
    parser.addOption({QStringLiteral("countdown"), QStringLiteral("Seconds before each shot (1…10)."),
                      QStringLiteral("seconds"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("demo"), QStringLiteral("Simulation mode (always on; accepted for clarity).")});
    // Handles --help and unknown options by itself, ending the process without returning here.
    parser.process(app);
    if (!parser.isSet(QStringLiteral("data-dir"))) {
        say(QStringLiteral("guest_demo: --data-dir is required"));
        // Exit code 2 means bad arguments; 1 means the session was refused or failed, and 0 that
        // it came through.
        return 2;
    }
    const std::optional<CaptureMode> mode = CaptureMode::fromRawValue(parser.value(QStringLiteral("mode")));
    if (!mode || mode->recordsVideo()) {
        say(QStringLiteral("guest_demo: the mode must be photo, gif or boomerang"));
        return 2;
    }
    const QString root = QDir(parser.value(QStringLiteral("data-dir"))).absolutePath();
    QDir().mkpath(root);

    RezarStore store(root, false, false);
    store.setSignedIn(true);
    store.setDemo(true);
    // Only the exact word "off" turns review off; any other value, such as "no", leaves it on.
    const bool review = parser.value(QStringLiteral("review")) != QStringLiteral("off");
    // Text that is not a number converts to 0 and is raised to 1; 25 is lowered to 10.
    const qint64 countdown = std::clamp<qint64>(parser.value(QStringLiteral("countdown")).toLongLong(), 1, 10);
    store.setEventSetting(&EventSettings::review, review);
    store.setEventSetting(&EventSettings::countdown, countdown);
    // The run makes a single call to drive the session, choose(), so these two optional screens
    // are switched off beforehand.
    store.setEventSetting(&EventSettings::readyScreen, false);
    store.setEventSetting(&EventSettings::showFrameSelector, false);

    auto sound = RezarServices::silentSound();
    RezarViewModel::Services services;
    // A raw pointer is handed over, so the local `sound` has to outlive the model.
    services.sound = sound.get();
    auto *model = new RezarViewModel(store, services);
    QElapsedTimer total;
    QElapsedTimer step;
    total.start();
    step.start();
    RezarViewModel::Step current = model->step();
    // Prints the time since the previous report, then restarts that clock. Reports at 1200 ms and
    // 1500 ms show 1200 (total 1200) and then 300 (total 1500).
    auto report = [&](const QString &what) {
        say(QStringLiteral("%1  %2 ms (total %3 ms)")
                .arg(what, -28)
                .arg(step.elapsed(), 6)
                .arg(total.elapsed(), 6));
        step.restart();
    };
    int exitCode = 0;
    // Quitting goes through a zero timer because quit() has no effect before exec() runs, and a
    // handler may fire while choose() is still on the stack. The timer waits for the loop, and the
    // handler returns first.
    auto finish = [&](int code) {
        exitCode = code;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    };
    // Connected before choose() so that no early change is missed. `current` still holds the step
    // being left until the report is printed. Arriving at edit while work is going on does not end
    // the run; the workingChanged handler does that later.
    QObject::connect(model, &RezarViewModel::stepChanged, [&] {
        report(QStringLiteral("step %1 → %2").arg(stepName(current), stepName(model->step())));
        current = model->step();
        if (current == RezarViewModel::Step::done || (current == RezarViewModel::Step::edit && !model->status().working()))
            finish(0);
    });
    QObject::connect(&model->captureRun(), &RezarCaptureRun::shotChanged,
                     [&] { report(QStringLiteral("shot %1 of %2 taken").arg(model->captureRun().shot()).arg(model->totalShots())); });
    QObject::connect(&model->status(), &RezarGuestStatus::progressNoteChanged, [&] {
        if (!model->status().progressNote().isEmpty())
            report(QStringLiteral("last shot taken; ") + model->status().progressNote());
    });
    // Acts only when work stops: a message then means failure, and no message at the edit step
    // means success. At any other step the session simply carries on.
    QObject::connect(&model->status(), &RezarGuestStatus::workingChanged, [&] {
        if (!model->status().working() && !model->status().message().isEmpty()) {
            say(QStringLiteral("failed: ") + model->status().message());
            finish(1);
        } else if (!model->status().working() && model->step() == RezarViewModel::Step::edit) {
            finish(0);
        }
    });
    say(QStringLiteral("guest_demo: %1 session, review %2, countdown %3 s, data in %4")
            .arg(mode->rawValue(), review ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(countdown)
            .arg(root));
    model->choose(*mode);
    // A message present as soon as choose() returns is taken as a refusal, and the event loop is
    // never entered.
    if (!model->status().message().isEmpty()) {
        say(QStringLiteral("refused: ") + model->status().message());
        return 1;
    }
    app.exec();
    say(QStringLiteral("session folder: ") + store.sessionDirectory(model->session().sessionID()));
    // The loop has ended, so the deferred delete is delivered by hand. The model is then gone
    // before the store, the sound and the locals its handlers capture by reference are destroyed.
    model->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
