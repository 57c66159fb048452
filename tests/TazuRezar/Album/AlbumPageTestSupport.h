#pragma once
// Helpers of the album page's tests: a real store in a temporary storage root with the
// real printing services installed (the private cupsd of scripts/with-services), and
// sessions of the open event with real files in their session folders (JPEG prints and
// outputs, MPEG-4 clips made with FFmpeg).

#include "TazuRezar/Album/AlbumTestSupport.h"

#include "Imaging/Imaging.h"
#include "Printing/PrintingServices.h"
#include "Store/RezarStore.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace AlbumTest {

// What a session of a test has on disk.
struct SessionFiles {
    bool output = true;        // the output file exists
    bool print = false;        // a print.jpg exists and printPath names it
    bool printPathOnly = false; // printPath names a print.jpg that does not exist
    QColor color = QColor(0xB6, 0x4C, 0x2F);
};

// A session of the open event `minutes` after 09:00 today, with its files.
inline SessionRecord addSession(RezarStore &store, CaptureMode mode, int minutes, const QString &guest = {},
                            SessionFiles files = {})
{
    const QUuid id = QUuid::createUuid();
    const QUuid eventID = store.currentEvent().id;
    const QString folder = store.sessionDirectory(id, eventID);
    SessionRecord record;
    record.id = id;
    record.eventID = eventID;
    record.mode = mode;
    record.directory = folder;
    record.guestName = guest;
    record.createdAt = Timestamp::fromDateTime(QDateTime(QDate::currentDate(), QTime(9, 0)).addSecs(60 * minutes));
    record.paper = Paper::postcard;
    if (mode.recordsVideo()) {
        record.output = folder + QStringLiteral("/video.mp4");
        if (files.output) {
            TestMedia::Clip clip;
            const QColor color = files.color;
            clip.draw = [color](int, int w, int h) {
                QImage frame(w, h, QImage::Format_RGB32);
                frame.fill(color);
                return frame;
            };
            EXPECT_TRUE(TestMedia::writeClip(record.output, clip));
        }
    } else {
        record.output = folder + (mode == CaptureMode::photo ? QStringLiteral("/output.jpg") : QStringLiteral("/output.gif"));
        if (files.output) {
            QImage picture(400, 300, QImage::Format_RGB32);
            picture.fill(QColor(0x37, 0x76, 0x5C));
            if (mode == CaptureMode::photo)
                Imaging::saveJPEG(picture, record.output);
            else
                EXPECT_TRUE(TestMedia::writeGif(record.output, {picture, picture}));
        }
        if (files.print || files.printPathOnly) {
            record.printPath = folder + QStringLiteral("/print.jpg");
            if (files.print) {
                QImage print(600, 900, QImage::Format_RGB32);
                print.fill(files.color);
                Imaging::saveJPEG(print, *record.printPath);
            }
        }
    }
    Library library = store.library();
    library.sessions.append(record);
    store.setLibrary(library);
    EXPECT_TRUE(store.save());
    return record;
}


class AlbumStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        StoreServices services;
        printing.install(services);
        services.openFile = [this](const QString &path) { opened.append(path); };
        services.openFolder = [this](const QString &path) { openedFolders.append(path); };
        services.chooseSaveFile = [this](const QString &proposed, const QString &filter) -> std::optional<QString> {
            proposedNames.append(proposed);
            filters.append(filter);
            return saveTarget;
        };
        services.chooseFolder = [this]() -> std::optional<QString> { return chosenFolder; };
        extendServices(services);
        store = std::make_unique<RezarStore>(dir.path() + QStringLiteral("/root"), false, false, std::move(services));
    }
    void TearDown() override { store.reset(); }
    virtual void extendServices(StoreServices &) {}

    SessionRecord addSession(CaptureMode mode, int minutes, const QString &guest = {}, SessionFiles files = {})
    {
        return AlbumTest::addSession(*store, mode, minutes, guest, files);
    }

    // Changes the library's copy of a session and saves.
    void changeSession(const QUuid &id, const std::function<void(SessionRecord &)> &change)
    {
        Library library = store->library();
        for (SessionRecord &record : library.sessions) {
            if (record.id == id)
                change(record);
        }
        store->setLibrary(library);
        ASSERT_TRUE(store->save());
    }

    void changeSettings(const std::function<void(EventSettings &)> &change)
    {
        Library library = store->library();
        change(library.events[store->eventIndex()].settings);
        store->setLibrary(library);
        ASSERT_TRUE(store->save());
    }

    std::optional<SessionRecord> stored(const QUuid &id) const
    {
        for (const SessionRecord &record : store->library().sessions) {
            if (record.id == id)
                return record;
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
    PrintingSystem printing;
    std::unique_ptr<RezarStore> store;
    QStringList opened;
    QStringList openedFolders;
    QStringList proposedNames;
    QStringList filters;
    std::optional<QString> saveTarget;
    std::optional<QString> chosenFolder;
};

} // namespace AlbumTest
