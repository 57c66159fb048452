#pragma once
// The guest engine's test bench: a real store in a temporary folder, signed in, with one
// event; the fakes of the camera, sound, cursor, chooser, sharing and printing; virtual time.

#include "GuestFlow/RezarViewModel.h"

#include "support/RezarFakes.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace RezarTest {

inline FrameTemplate frameWithSlots(int count, QString name = QStringLiteral("Khung thử"))
{
    FrameTemplate frame;
    frame.name = std::move(name);
    for (int i = 0; i < count; ++i)
        frame.slots.append(PhotoSlot(0.05, 0.05 + i * (0.9 / count), 0.9, 0.9 / count - 0.02));
    return frame;
}

class Bench : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        store = std::make_unique<RezarStore>(root.path(), false, false);
        Library library = store->library();
        RezarEvent event(QStringLiteral("Tiệc thử"));
        event.templates = {frameWithSlots(4, QStringLiteral("Bốn ô"))};
        event.settings.countdown = 1;   // a stored library keeps 1…10
        event.settings.sound = false;
        library.events = {event};
        library.selectedEventID = event.id;
        store->setLibrary(library);
        store->setSignedIn(true);
        camera = std::make_unique<RezarFakes::Camera>(&time);
        sharing = std::make_unique<RezarFakes::Sharing>(&time);
        printing = std::make_unique<RezarFakes::Printing>(&time);
        makeModel();
    }
    void TearDown() override
    {
        if (model) {
            model->status().cancelOperation();
            settle(30);
        }
        model.reset();
        settle(20);   // waits woken by the model's end finish before virtual time goes
        store.reset();
    }

    void makeModel()
    {
        RezarViewModel::Services services;
        services.camera = camera.get();
        services.sound = &sound;
        services.cursor = &cursor;
        services.chooser = &chooser;
        services.sharing = sharing.get();
        services.printing = printing.get();
        services.clock = &time;
        services.sleeper = &time;
        model = std::make_unique<RezarViewModel>(*store, services);
    }

    // Changes the current event's settings (and saves).
    void edit(const std::function<void(EventSettings &)> &change)
    {
        Library library = store->library();
        change(library.events[store->eventIndex()].settings);
        store->setLibrary(library);
    }
    void editEvent(const std::function<void(RezarEvent &)> &change)
    {
        Library library = store->library();
        change(library.events[store->eventIndex()]);
        store->setLibrary(library);
    }

    // Moves virtual time in steps while real work (writers, renders) completes, until
    // `done` holds or `realLimitMs` of real time passed.
    bool runUntil(const std::function<bool()> &done, int stepMs = 50, int realLimitMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > realLimitMs)
                return false;
            time.advance(Async::Duration(stepMs));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    // Lets real work finish without moving virtual time.
    void settle(int realMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < realMs) {
            time.settle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
    }

    QString sessionFolder() const { return store->sessionDirectory(model->session().sessionID()); }
    static QString fileIn(const QString &folder, const QString &name) { return QDir(folder).filePath(name); }
    static bool exists(const QString &path) { return QFileInfo::exists(path); }

    QTemporaryDir root;
    Async::VirtualTime time;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<RezarFakes::Camera> camera;
    std::unique_ptr<RezarFakes::Sharing> sharing;
    std::unique_ptr<RezarFakes::Printing> printing;
    RezarFakes::Sound sound;
    RezarFakes::Cursor cursor;
    RezarFakes::Chooser chooser;
    std::unique_ptr<RezarViewModel> model;
};

// The bench in guest mode with no operator PIN stored and the PIN requirement at its default.
class PinBench : public Bench {
protected:
    void SetUp() override
    {
        Bench::SetUp();
        UserDefaults::open()->remove(QStringLiteral("require-kiosk-pin"));
        Secrets::remove(Secrets::adminPIN);
        store->setRezarOpen(true);
    }
    void TearDown() override
    {
        Secrets::setBackend(nullptr);
        Secrets::remove(Secrets::adminPIN);
        UserDefaults::open()->remove(QStringLiteral("require-kiosk-pin"));
        Bench::TearDown();
    }
};

} // namespace RezarTest
