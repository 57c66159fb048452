// camera_probe: checks a camera without the booth. Connects the chosen source through the
// booth's own camera controller, prints every state change, streams a number of live frames
// and takes one photo.
//
//   camera_probe --source webcam|sony|gphoto2 [--frames N] [--capture FILE]
//                [--simulated] [--gphoto2 PROGRAM] [--timeout SECONDS]
//
// --simulated uses the simulated Sony camera and the simulated webcam
// (TAZU_CAMERA_BACKEND=simulated; TAZU_CAMERA_SCENARIO may name a scenario file).
// --gphoto2 runs that program instead of the installed gphoto2. The user defaults are not
// touched: the probe keeps its settings in a temporary file. Exit status 0 when every step
// worked.

#include "Camera/CameraService.h"
#include "Camera/PassThroughPreviewProcessor.h"
#include "Camera/SimulatedWebcamBackend.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <cstdio>

namespace {

// The stream is a function-local static, so it is built on the first call and then shared. One
// buffer for all output keeps the lines in the order in which they were said.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void say(const QString &line)
{
    // Qt::endl also flushes, so a line shows at once even when stdout is a pipe and the probe is
    // still waiting for frames.
    out() << line << Qt::endl;
}

// Prints "name: value" when the value differs from the one printed last for that name.
void sayChange(const QString &name, const QString &value)
{
    // The map outlives the call and is shared by all names. A signal may fire without a new value:
    // "connected: yes" twice in a row prints one line, while yes, no, yes prints three.
    static QHash<QString, QString> last;
    // The end check has to come first, because the end iterator must not be dereferenced. A name
    // that is not in the map yet is printed whatever its value.
    const auto known = last.constFind(name);
    if (known != last.constEnd() && *known == value)
        return;
    last.insert(name, value);
    say(name + QStringLiteral(": ") + value);
}

const char *yesNo(bool value)
{
    return value ? "yes" : "no";
}

// Only subscribes, so it has to run before the probe starts or the first changes go unprinted. The
// lambdas hold a reference to the camera, which is also the sender, so the connections end with
// it.
void printChanges(CameraService &camera)
{
    QObject::connect(&camera, &CameraService::statusChanged, [&] { sayChange(QStringLiteral("status"), camera.status()); });
    QObject::connect(&camera, &CameraService::connectedChanged,
                     [&] { sayChange(QStringLiteral("connected"), QLatin1String(yesNo(camera.connected()))); });
    QObject::connect(&camera, &CameraService::connectingChanged,
                     [&] { sayChange(QStringLiteral("connecting"), QLatin1String(yesNo(camera.connecting()))); });
    QObject::connect(&camera, &CameraService::reconnectingChanged,
                     [&] { sayChange(QStringLiteral("reconnecting"), QLatin1String(yesNo(camera.reconnecting()))); });
    QObject::connect(&camera, &CameraService::sonyBusyChanged,
                     [&] { sayChange(QStringLiteral("sonyBusy"), QLatin1String(yesNo(camera.sonyBusy()))); });
    QObject::connect(&camera, &CameraService::sonyPreviewStatusChanged,
                     [&] { sayChange(QStringLiteral("live view"), camera.sonyPreviewStatus()); });
    // Goes through say rather than sayChange: the whole list is printed on every change, so a
    // camera that stays in the list appears again.
    QObject::connect(&camera, &CameraService::sonyDevicesChanged, [&] {
        for (const SonyDevice &device : camera.sonyDevices())
            say(QStringLiteral("camera found: ") + device.model + QStringLiteral(" at ") + device.port);
    });
}

// The coroutine's result becomes the exit status: 0 done, 1 not connected, 2 too few frames in
// time, 3 capture failed. capturePath is taken by value because the coroutine frame outlives the
// caller's temporary; camera is a reference and must live until the task ends.
QCoro::Task<int> probe(CameraService &camera, CameraService::Source source, int frames, QString capturePath, int timeoutSeconds)
{
    camera.chooseSource(source);
    // The gphoto2 source is scanned for cameras before the connection is tried; the other two
    // connect directly.
    if (source == CameraService::Source::sonyLegacy)
        co_await camera.scanSony();
    co_await camera.connect();
    // The outcome is read from the controller's state after the wait, and its status text supplies
    // the reason for the failure.
    if (!camera.connected()) {
        say(QStringLiteral("FAILED: not connected: ") + camera.status());
        co_return 1;
    }
    // The cast gives null for any other webcam backend, so a real webcam is left alone.
    if (auto *simulated = dynamic_cast<SimulatedWebcamBackend *>(&camera.webcam()))
        simulated->generateFrames(QSize(1280, 720), 30);

    // Started after the connection is up, so the time spent connecting does not count against the
    // timeout.
    QElapsedTimer clock;
    clock.start();
    int received = 0;
    while (received < frames) {
        const auto signal = source == CameraService::Source::webcam ? &CameraService::webcamFrameChanged
                                                                     : &CameraService::sonyFrameChanged;
        // The timeout covers all the frames together, not each one: with 30 seconds allowed and 12
        // used, the next wait lasts at most 18000 ms. The check below ends the loop before a zero
        // or negative wait could be passed on.
        const qint64 left = timeoutSeconds * 1000 - clock.elapsed();
        if (left <= 0) {
            say(QStringLiteral("FAILED: %1 of %2 frames in %3 s").arg(received).arg(frames).arg(timeoutSeconds));
            co_return 2;
        }
        co_await qCoro(&camera, signal, std::chrono::milliseconds(left));
        // The signal carries no picture here, so the current frame is fetched from the controller.
        // A null frame is not counted and the loop waits again.
        const QImage frame = source == CameraService::Source::webcam ? camera.latestFrame() : camera.sonyFrame();
        if (!frame.isNull())
            ++received;
    }
    say(QStringLiteral("frames: %1 in %2 ms").arg(received).arg(clock.elapsed()));

    try {
        // Restarted so that the printed time is that of the photo alone.
        clock.restart();
        // (Named before the co_await: GCC 12 destroys a temporary of a co_await expression twice.)
        const std::optional<QString> destination =
            capturePath.isEmpty() || source == CameraService::Source::webcam ? std::nullopt : std::optional<QString>(capturePath);
        // For a webcam the destination is empty and the probe itself writes the returned picture
        // as a JPEG below. For the other sources the path is handed to capture, and the probe does
        // not save the picture a second time.
        const QImage photo = co_await camera.capture(destination);
        say(QStringLiteral("photo: %1 x %2 in %3 ms").arg(photo.width()).arg(photo.height()).arg(clock.elapsed()));
        if (!capturePath.isEmpty() && source == CameraService::Source::webcam && !photo.save(capturePath, "JPEG", 95))
            say(QStringLiteral("FAILED: the photo could not be written to ") + capturePath);
        if (!capturePath.isEmpty())
            say(QStringLiteral("original: ") + capturePath);
    } catch (const CoreError &error) {
        say(QStringLiteral("FAILED: capture: ") + error.errorDescription());
        co_return 3;
    }
    co_await camera.disconnect();
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before the application object exists, since its constructor loads the platform
    // plugin. "offscreen" lets the probe run without a display; a value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Checks a camera through the booth's camera controller."));
    parser.addHelpOption();
    const QCommandLineOption sourceOption(QStringLiteral("source"), QStringLiteral("webcam, sony or gphoto2"),
                                          QStringLiteral("source"), QStringLiteral("webcam"));
    const QCommandLineOption framesOption(QStringLiteral("frames"), QStringLiteral("live frames to receive"),
                                          QStringLiteral("count"), QStringLiteral("30"));
    const QCommandLineOption captureOption(QStringLiteral("capture"), QStringLiteral("where the photo goes"),
                                           QStringLiteral("file"));
    const QCommandLineOption simulatedOption(QStringLiteral("simulated"), QStringLiteral("simulated camera and webcam"));
    const QCommandLineOption gphoto2Option(QStringLiteral("gphoto2"), QStringLiteral("gphoto2 program to run"),
                                           QStringLiteral("program"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QStringLiteral("seconds to wait for the frames"),
                                           QStringLiteral("seconds"), QStringLiteral("30"));
    parser.addOptions({sourceOption, framesOption, captureOption, simulatedOption, gphoto2Option, timeoutOption});
    // Prints the help text or an error and ends the program by itself on --help or an unknown
    // option.
    parser.process(app);

    const QString sourceName = parser.value(sourceOption);
    CameraService::Source source = CameraService::Source::webcam;
    if (sourceName == u"sony")
        source = CameraService::Source::sony;
    else if (sourceName == u"gphoto2")
        source = CameraService::Source::sonyLegacy;
    else if (sourceName != u"webcam") {
        // Goes to stderr, apart from the report on stdout, and returns a status that differs from
        // the probe's own 1 to 3.
        std::fputs("camera_probe: --source must be webcam, sony or gphoto2\n", stderr);
        return 64;
    }
    // Set before the camera service is built, so that the choice is in place when a backend is
    // picked.
    if (parser.isSet(simulatedOption))
        qputenv("TAZU_CAMERA_BACKEND", "simulated");

    // Declared before the service so that it is destroyed after it; the folder and the settings
    // file in it go away then.
    QTemporaryDir settings;
    CameraService::Environment environment;
    environment.defaults =
        std::make_shared<QSettings>(settings.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    environment.gphoto2 = parser.value(gphoto2Option);
    // The probe sets no live look: frames are shown as taken.
    environment.livePreview = std::make_unique<PassThroughPreviewProcessor>();
    // The environment is moved into the service and must not be used after this line.
    CameraService camera(std::move(environment));
    printChanges(camera);

    int status = 0;
    // The task starts running inside this call, before app.exec(), and may even finish here. A
    // quit() before the event loop runs has no effect, so the zero timer puts it off until the
    // loop is turning.
    QCoro::connect(probe(camera, source, parser.value(framesOption).toInt(), parser.value(captureOption),
                         parser.value(timeoutOption).toInt()),
                   &app, [&](int result) {
                       status = result;
                       QTimer::singleShot(0, &app, &QCoreApplication::quit);
                   });
    app.exec();
    // Reached after every result, including the early failures that skip the disconnect at the end
    // of probe.
    camera.shutdownSony();
    say(status == 0 ? QStringLiteral("OK") : QStringLiteral("FAILED"));
    return status;
}
