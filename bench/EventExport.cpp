// "Xuất sự kiện…" on the album page of an event of 1,000 photo sessions, in the workspace:
// each session folder holds its print, one original and its "session.json", so the export
// writes 5,002 files (the three of each folder, the print and the photo filed into the export's
// two photo folders, "event.json" and "sessions.json"). From the click to the notice, reports
// the longest time the GUI thread was held (`longestStallMs`, target 50 ms), the export's time
// (`exportSeconds`) and the files it wrote (`files`, 5,002).

#include "BenchWorkspace.h"
#include "GuiBenchMain.h"

#include "Album/AlbumView.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "Imaging/Imaging.h"
#include "RezarCore/ModelsCoding.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>

namespace {

constexpr int sessionCount = 1000;

// A print of 1200 × 1800 with enough detail to make a JPEG of photo size.
QImage printPicture()
{
    QImage image(1200, 1800, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 5 + int(random.bounded(40))) % 256, (y / 7 + int(random.bounded(40))) % 256, 160);
    }
    return image;
}

Library oneEvent()
{
    Library library;
    library.events = {RezarEvent(QStringLiteral("Tiệc cưới Minh Anh & Quốc Bảo"))};
    library.selectedEventID = library.events.first().id;
    return library;
}

struct ExportSetup {
    BenchWorkspace workspace{oneEvent(), RezarStore::Page::album};
    QTemporaryDir targets;
    QStringList opened;

    ExportSetup()
    {
        RezarStore &store = workspace.store();
        const QString picture = workspace.dir.filePath(QStringLiteral("print.jpg"));
        Imaging::saveJPEG(printPicture(), picture);
        Library library = store.library();
        const QUuid eventID = store.currentEvent().id;
        for (int i = 0; i < sessionCount; ++i) {
            const QUuid id = QUuid::createUuid();
            const QString folder = store.sessionDirectory(id, eventID);
            QFile::copy(picture, folder + QStringLiteral("/print.jpg"));
            QFile::copy(picture, folder + QStringLiteral("/original-01.jpg"));
            SessionRecord record(id, eventID, CaptureMode::photo, folder, folder + QStringLiteral("/print.jpg"),
                                 {folder + QStringLiteral("/original-01.jpg")}, Paper::postcard, std::nullopt,
                                 std::nullopt, std::nullopt);
            record.createdAt = Timestamp::fromUnixSeconds(1'800'000'000.0 + i);
            QFile json(folder + QStringLiteral("/session.json"));
            json.open(QIODevice::WriteOnly);
            json.write(QJsonDocument(toJsonValue(record).toObject()).toJson());
            library.sessions.append(record);
        }
        store.setLibrary(library);
        store.save();
        store.services().openFolder = [this](const QString &folder) { opened.append(folder); };
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
};

qsizetype filesIn(const QString &folder)
{
    qsizetype files = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
    }
    return files;
}

void BM_EventExport(benchmark::State &state)
{
    ExportSetup setup;
    RezarStore &store = setup.workspace.store();
    auto *page = qobject_cast<AlbumView *>(setup.workspace.view->pageView());
    if (!page) {
        state.SkipWithError("the album page is not shown");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const QString target = setup.targets.filePath(QString::number(++run));
        QDir().mkpath(target);
        store.services().chooseFolder = [target] { return std::optional<QString>(target); };
        setup.opened.clear();
        store.setNotice(QString());
        const QString done = QStringLiteral("Đã xuất %1 lượt chụp.").arg(sessionCount);

        GuiWatch watch(store);
        page->exportButton()->click();
        QEventLoop waiting;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (store.notice() == done || store.error())
                waiting.quit();
        });
        poll.start(5);
        if (store.notice() != done && !store.error())
            waiting.exec();
        const double seconds = watch.seconds();
        const double stall = watch.longestStallMs();

        if (store.error()) {
            state.SkipWithError(store.error()->toStdString().c_str());
            break;
        }
        state.counters["longestStallMs"] = stall;
        state.counters["targetStallMs"] = 50;
        state.counters["exportSeconds"] = seconds;
        state.counters["files"] = setup.opened.size() == 1 ? double(filesIn(setup.opened.first())) : 0;
        QDir(target).removeRecursively();
    }
}
BENCHMARK(BM_EventExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
