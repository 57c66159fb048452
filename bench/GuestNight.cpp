// A whole event night in one process: N guest sessions the way the booth runs them, on a
// real store in a temporary root, the camera controller over the simulated webcam handing
// out stills of the chosen size, the real finishing, automatic printing to a file queue
// of the private cupsd and the Wi-Fi gallery on a loopback port. Every tenth session it
// prints what a night wears down: resident memory and its peak, the live heap, file
// descriptors, threads, temporary files, the size of library.json, the time from the
// last shot to the done step and the time a guest waits for it (with the engine's flash and
// pause after the last shot); at the end the fitted slope of each from session 50 on. Every
// tenth session its Wi-Fi gallery page and the pictures it links are fetched as a phone
// would. The night fails (exit status 1) on the first session that does not end as asked:
// a message, a print not booked, a file missing, a gallery page or picture that does not come.
//
// Run it under scripts/with-services (the print queue is its cupsd's):
//   bench_GuestNight [--sessions N] [--still WxH] [--gif-every K] [--printer NAME]
// Waits (countdown, flash, pauses) run on virtual time, so a night of 200 sessions takes
// minutes; the last shot → done time is real time.

#include "App/AppGuestServices.h"
#include "Camera/CameraService.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "Printing/PrintingServices.h"
#include "Rezar/RezarCameraAdapter.h"
#include "Render/RealtimeLivePreview.h"
#include "GuestFlow/RezarViewModel.h"
#include "Sharing/SharingCoordinator.h"
#include "Store/RezarStore.h"
#include "Imaging/Imaging.h"

#include "BenchLibrary.h"

#include <QApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

struct Options {
    int sessions = 200;
    QSize still{6000, 4000};
    int gifEvery = 4;          // every fourth session a GIF: 150 photo and 50 GIF sessions of 200
    QString printer = QStringLiteral("DNP_DS-RX1");
};

Options parse(const QStringList &arguments)
{
    Options o;
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &name = arguments[i];
        const QString &value = arguments[i + 1];
        if (name == u"--sessions")
            o.sessions = std::max(1, value.toInt());
        else if (name == u"--still") {
            const QStringList wh = value.split(QLatin1Char('x'));
            if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
                o.still = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (name == u"--gif-every")
            o.gifEvery = std::max(0, value.toInt());
        else if (name == u"--printer")
            o.printer = value;
    }
    return o;
}

// Four stills of the chosen size: a warm gradient with the face fixture in a different
// place in each.
QList<QImage> stills(QSize size)
{
    const QImage face(QStringLiteral(TAZU_BENCH_TESTDATA "/astronaut.png"));
    QList<QImage> list;
    for (int n = 0; n < 4; ++n) {
        QImage shot(size, QImage::Format_RGB32);
        QPainter painter(&shot);
        QLinearGradient warm(0, size.height(), size.width(), 0);
        warm.setColorAt(0, QColor(220, 150 + 10 * n, 100));
        warm.setColorAt(1, QColor(60, 80, 140 + 20 * n));
        painter.fillRect(shot.rect(), warm);
        const int side = size.height() * 3 / 4;
        if (!face.isNull())
            painter.drawImage(QRect(size.width() / 8 + n * size.width() / 8, size.height() / 10, side, side), face);
        list.append(shot);
    }
    return list;
}

// ---- What the process wears

qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int entries(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size());
}

// Files the booth leaves in temporary places: its temporary folder (private to this run)
// and the hidden temporaries of atomic writes anywhere under the data root.
int temporaries(const QString &root)
{
    int count = 0;
    const auto tally = [&](QDirIterator &it) {
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = QFileInfo(path).fileName();
            if (it.path() != QDir::tempPath() && !name.startsWith(QLatin1Char('.')) && !name.contains(u".tmp"))
                continue;
            ++count;
            if (qEnvironmentVariableIsSet("TAZU_NIGHT_LIST"))
                std::fprintf(stderr, "temporary: %s\n", qPrintable(path));
        }
    };
    QDirIterator data(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    tally(data);
    QDirIterator temporary(QDir::tempPath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    tally(temporary);
    return count;
}

// What the guest sees after the last shot besides the processing: the flash and the pause
// before the review (virtual time here).
constexpr double flashAndPauseMs = 100 + 250;

struct Row {
    int session = 0;
    double rssMB = 0, peakMB = 0, heapMB = 0, fds = 0, threads = 0, temps = 0, libraryKB = 0, lastShotToDoneMs = 0;
    double guestWaitMs = 0;
    double printed = 0;   // sheets booked over the night
    double galleryFetches = 0;   // pages and pictures fetched from the Wi-Fi gallery so far
};

const std::vector<std::pair<const char *, double Row::*>> &columns()
{
    static const std::vector<std::pair<const char *, double Row::*>> c{
        {"rss_MB", &Row::rssMB},       {"peak_MB", &Row::peakMB},         {"heap_MB", &Row::heapMB},
        {"fds", &Row::fds},             {"threads", &Row::threads},         {"temp_files", &Row::temps},
        {"library_kB", &Row::libraryKB}, {"shot_to_done_ms", &Row::lastShotToDoneMs},
        {"guest_wait_ms", &Row::guestWaitMs},   {"printed", &Row::printed},         {"gallery_fetches", &Row::galleryFetches}};
    return c;
}

// Least squares slope of `field` over the rows from `from` on, per session.
double slope(const std::vector<Row> &rows, double Row::*field, int from)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Row &r : rows) {
        if (r.session < from)
            continue;
        n += 1;
        sx += r.session;
        sy += r.*field;
        sxx += double(r.session) * r.session;
        sxy += double(r.session) * (r.*field);
    }
    const double d = n * sxx - sx * sx;
    return n >= 2 && d != 0 ? (n * sxy - sx * sy) / d : 0;
}

// ---- The booth

struct Night {
    Options options;
    QTemporaryDir root{QDir::tempPath() + QStringLiteral("/../root-XXXXXX")};
    QTemporaryDir settingsDir{QDir::tempPath() + QStringLiteral("/../settings-XXXXXX")};
    Async::VirtualTime time;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<SharingCoordinator> sharing;
    std::unique_ptr<GuestSharing> guestSharing;
    std::unique_ptr<PrintingSystem> printing;
    std::unique_ptr<GuestPrinting> guestPrinting;
    std::unique_ptr<CameraService> camera;
    SimulatedWebcamBackend *webcam = nullptr;
    std::unique_ptr<RezarCameraAdapter> cameraAdapter;
    std::unique_ptr<RezarViewModel> model;
    QList<QImage> shots;
    int galleryFetches = 0;

    explicit Night(Options o) : options(std::move(o)), shots(stills(options.still)) {}

    // Runs the event loop on virtual time until `done` or `limitMs` of real time.
    bool pump(const std::function<bool()> &done, int limitMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limitMs)
                return false;
            time.advance(Async::Duration(50));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    QString setUp()
    {
        Secrets::setBackend(std::make_unique<QuietSecrets>());
        store = std::make_unique<RezarStore>(root.path(), false, std::nullopt, StoreServices{},
                                             QStringList{QStringLiteral("bench")});
        Library library = store->library();
        RezarEvent &event = library.events[store->eventIndex()];
        event.templates = {qrPostcard()};
        EventSettings &s = event.settings;
        s.review = false;
        s.readyScreen = false;
        s.showFrameSelector = false;
        s.createGIF = true;
        s.localSharingEnabled = true;
        s.cloudEnabled = false;
        s.allowGuestBeauty = false;
        s.autoPrint = true;
        s.copies = 1;
        s.primaryPrinter = options.printer;
        s.useSystemPrintConfig = false;
        s.defaultPaper = Paper::postcard;
        s.instantExportPath.clear();
        store->setLibrary(library);
        if (!store->save())
            return QStringLiteral("the first save failed");
        store->setSignedIn(true);

        SharingCoordinator::Options sharingOptions;
        sharingOptions.addresses = [] {
            return QList<LocalNetworkAddress>{{QStringLiteral("wlan0"), QStringLiteral("192.168.1.20")}};
        };
        sharingOptions.port = 0;
        sharingOptions.loopbackOnly = true;
        sharing = std::make_unique<SharingCoordinator>(store.get(), sharingOptions);
        // As the booth starts them: every save then hands the gallery its sessions.
        store->startSharingServices();
        if (!pump([&] { return store->localSharingPort().has_value(); }, 10000))
            return QStringLiteral("the Wi-Fi gallery did not start");
        guestSharing = std::make_unique<GuestSharing>(*sharing);
        printing = std::make_unique<PrintingSystem>();
        guestPrinting = std::make_unique<GuestPrinting>(*printing);

        CameraService::Environment environment;
        environment.defaults =
            std::make_shared<QSettings>(settingsDir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        environment.observeHardware = false;
        auto backend = std::make_unique<SimulatedWebcamBackend>();
        webcam = backend.get();
        environment.webcam = std::move(backend);
        environment.livePreview = std::make_unique<RealtimeLivePreview>(nullptr, nullptr, nullptr);
        camera = std::make_unique<CameraService>(std::move(environment));
        camera->chooseSource(CameraService::Source::webcam);
        bool connected = false;
        auto connecting = [&]() -> QCoro::Task<void> {
            co_await camera->connect();
            connected = true;
        };
        connecting();
        if (!pump([&] { return connected; }, 20000) || !camera->connected())
            return QStringLiteral("the simulated webcam did not connect: ") + camera->status();
        webcam->generateFrames(QSize(1280, 720), 30);
        cameraAdapter = std::make_unique<RezarCameraAdapter>(*camera);

        RezarViewModel::Services services;
        services.camera = cameraAdapter.get();
        services.sharing = guestSharing.get();
        services.printing = guestPrinting.get();
        services.clock = &time;
        services.sleeper = &time;
        model = std::make_unique<RezarViewModel>(*store, services);
        return {};
    }

    // One session from the welcome step to its done step, the print sent; returns the real
    // time from the last shot to the done step, or an error.
    std::variant<double, QString> session(int number)
    {
        const CaptureMode mode =
            options.gifEvery > 0 && number % options.gifEvery == 0 ? CaptureMode::gif : CaptureMode::photo;
        for (const QImage &shot : shots)
            webcam->queuePhotoOutcome({SimulatedWebcamBackend::PhotoOutcome::image, shot, {}});
        const int before = webcam->photoRequests();
        model->reset();
        model->session().setMode(mode);
        model->choose(mode);
        QElapsedTimer sinceLastShot;
        bool lastShot = false;
        const bool finished = pump([&] {
            if (!lastShot && webcam->photoRequests() - before >= shots.size()) {
                lastShot = true;
                sinceLastShot.start();
            }
            return (model->step() == RezarViewModel::Step::done && lastShot) || !model->status().message().isEmpty();
        });
        const double ms = lastShot ? double(sinceLastShot.nsecsElapsed()) / 1e6 : 0;
        if (!finished)
            return QStringLiteral("session %1 did not reach its done step").arg(number);
        if (!model->status().message().isEmpty())
            return QStringLiteral("session %1: %2").arg(number).arg(model->status().message());
        // The print job and the other background work end before the next guest comes; what
        // they tell the guest counts too.
        if (!pump([&] { return !model->status().working(); }))
            return QStringLiteral("session %1 kept working").arg(number);
        if (!model->status().message().isEmpty())
            return QStringLiteral("session %1, after its done step: %2").arg(number).arg(model->status().message());
        if (const QString wrong = checkRecord(number); !wrong.isEmpty())
            return wrong;
        if (number % 10 == 0) {
            if (const QString wrong = fetchGallery(number); !wrong.isEmpty())
                return wrong;
        }
        return ms;
    }

    // The session as the library keeps it: its print booked, its files on disk.
    QString checkRecord(int number) const
    {
        const std::optional<SessionRecord> &result = model->session().result();
        if (!result)
            return QStringLiteral("session %1 has no record").arg(number);
        for (const SessionRecord &record : store->library().sessions) {
            if (record.id != result->id)
                continue;
            // Photo sessions print on their own (a GIF has no print).
            if (record.mode == CaptureMode::photo && record.printJobs < 1)
                return QStringLiteral("session %1: its automatic print was not booked").arg(number);
            QStringList files{record.output};
            if (record.printPath)
                files.append(*record.printPath);
            for (const QString &file : files)
                if (file.isEmpty() || !QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
                    return QStringLiteral("session %1: its file \"%2\" is missing").arg(number).arg(file);
            return {};
        }
        return QStringLiteral("session %1 is not in the library").arg(number);
    }

    // The session's Wi-Fi gallery page and every picture it links, fetched on the loopback
    // port the gallery listens on.
    QString fetchGallery(int number)
    {
        const std::optional<SessionRecord> &result = model->session().result();
        const std::optional<QString> link = result ? sharing->localShareURL(*result) : std::nullopt;
        if (!link || !store->localSharingPort())
            return QStringLiteral("session %1 has no Wi-Fi gallery link").arg(number);
        QUrl page(*link);
        page.setHost(QStringLiteral("127.0.0.1"));
        page.setPort(*store->localSharingPort());
        QNetworkAccessManager network;
        const auto fetch = [&](const QUrl &url, QByteArray *body) -> QString {
            std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
            if (!pump([&] { return reply->isFinished(); }, 30000))
                return QStringLiteral("no answer");
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            *body = reply->readAll();
            if (status != 200 || body->isEmpty())
                return QStringLiteral("HTTP %1, %2 bytes").arg(status).arg(body->size());
            ++galleryFetches;
            return {};
        };
        QByteArray html;
        if (const QString wrong = fetch(page, &html); !wrong.isEmpty())
            return QStringLiteral("session %1: its gallery page %2: %3").arg(number).arg(page.toString(), wrong);
        static const QRegularExpression picture(QStringLiteral("<img[^>]* src=\"([^\"]+)\""));
        int pictures = 0;
        for (auto it = picture.globalMatch(QString::fromUtf8(html)); it.hasNext();) {
            const QUrl url = page.resolved(QUrl(it.next().captured(1)));
            QByteArray bytes;
            if (const QString wrong = fetch(url, &bytes); !wrong.isEmpty())
                return QStringLiteral("session %1: its picture %2: %3").arg(number).arg(url.toString(), wrong);
            ++pictures;
        }
        if (pictures == 0)
            return QStringLiteral("session %1: its gallery page shows no picture").arg(number);
        return {};
    }

    Row measure(int number, double lastShotToDoneMs) const
    {
        Row row;
        row.session = number;
        row.rssMB = double(statusField("VmRSS")) / 1024;
        row.peakMB = double(statusField("VmHWM")) / 1024;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
        const struct mallinfo2 info = mallinfo2();
        row.heapMB = double(info.uordblks + info.hblkhd) / (1024 * 1024);
#endif
        row.fds = entries(QStringLiteral("/proc/self/fd"));
        row.threads = double(statusField("Threads"));
        row.temps = temporaries(root.path());
        row.libraryKB = double(QFileInfo(store->root() + QStringLiteral("/library.json")).size()) / 1024;
        row.lastShotToDoneMs = lastShotToDoneMs;
        row.guestWaitMs = lastShotToDoneMs > 0 ? lastShotToDoneMs + flashAndPauseMs : 0;
        row.galleryFetches = galleryFetches;
        for (const SessionRecord &record : store->library().sessions)
            row.printed += double(record.printJobs);
        return row;
    }

    ~Night()
    {
        if (model)
            model->status().cancelOperation();
        model.reset();
        cameraAdapter.reset();
        camera.reset();
        guestSharing.reset();
        sharing.reset();
        guestPrinting.reset();
        printing.reset();
        store.reset();
        Secrets::setBackend(nullptr);
    }
};

void printRow(const Row &row)
{
    std::printf("%8d", row.session);
    for (const auto &[name, field] : columns())
        std::printf(" %*.1f", int(std::strlen(name)), row.*field);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TAZU_CAMERA_BACKEND", "simulated");
    // A temporary folder of this run's own, so that what the booth leaves there is counted.
    QTemporaryDir base;
    if (!base.isValid() || !QDir(base.path()).mkdir(QStringLiteral("tmp"))) {
        std::fprintf(stderr, "bench_GuestNight: no temporary folder\n");
        return 1;
    }
    qputenv("TMPDIR", QFile::encodeName(base.path() + QStringLiteral("/tmp")));
    Imaging::keepWorkingBuffers(); // as the booth does
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("net.tazu"));
    QCoreApplication::setApplicationName(QStringLiteral("TazuRezarBench"));
    application.setProperty("tazuReduceMotion", true);

    const Options options = parse(application.arguments());
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        std::fprintf(stderr, "bench_GuestNight: no private cupsd (run it under scripts/with-services)\n");
    std::printf("guest night: %d sessions, stills %dx%d, a GIF every %d, printer %s\n", options.sessions,
                options.still.width(), options.still.height(), options.gifEvery, qPrintable(options.printer));

    Night night(options);
    if (const QString error = night.setUp(); !error.isEmpty()) {
        std::fprintf(stderr, "bench_GuestNight: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%8s", "session");
    for (const auto &[name, field] : columns())
        std::printf(" %s", name);
    std::printf("\n");
    std::vector<Row> rows;
    rows.push_back(night.measure(0, 0));
    printRow(rows.back());
    double sum = 0;
    int counted = 0;
    for (int n = 1; n <= options.sessions; ++n) {
        const auto outcome = night.session(n);
        if (const QString *error = std::get_if<QString>(&outcome)) {
            std::fprintf(stderr, "bench_GuestNight: %s\n", qPrintable(*error));
            return 1;
        }
        sum += std::get<double>(outcome);
        ++counted;
        if (n % 10 == 0 || n == options.sessions) {
            rows.push_back(night.measure(n, sum / counted));
            printRow(rows.back());
            sum = 0;
            counted = 0;
        }
    }
    const int from = options.sessions >= 100 ? 50 : options.sessions / 2;
    std::printf("slope per session from session %d on:", from);
    for (const auto &[name, field] : columns())
        std::printf(" %s %+.4f", name, slope(rows, field, from));
    std::printf("\n");
    return 0;
}
