#pragma once
// The operator workspace of the booth for the typing benchmarks: the workspace window at
// 1360 × 900 over a library of the benchmark's own, on a temporary storage root, showing one
// page; a watch of the GUI thread (the longest time it was held, the store's saves) and
// typing into a field at 20 characters a second.

#include "BenchLibrary.h"

#include "App/BoothServices.h"
#include "App/StudioWorkspaceView.h"
#include "Store/RezarStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

struct BenchWorkspace {
    QTemporaryDir dir;
    std::unique_ptr<BoothServices> booth;
    std::unique_ptr<StudioWorkspaceView> view;

    BenchWorkspace(Library library, RezarStore::Page page)
    {
        Secrets::setBackend(std::make_unique<QuietSecrets>());
        BoothServices::Options options;
        options.storageRoot = dir.path();
        options.restoreSession = false;
        options.arguments = QStringList{QStringLiteral("TazuRezar")};
        options.sharing.port = 0;
        options.sharing.loopbackOnly = true;
        booth = std::make_unique<BoothServices>(std::move(options));
        for (RezarEvent &event : library.events)
            event.settings.cloudURL.clear();   // no release check leaves this machine
        booth->store().setLibrary(library);
        booth->store().save();
        booth->store().save();
        view = std::make_unique<StudioWorkspaceView>(*booth);
        view->resize(1360, 900);
        view->show();
        booth->store().setPage(page);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    ~BenchWorkspace()
    {
        view.reset();
        QCoreApplication::processEvents();
        booth.reset();
        Secrets::setBackend(nullptr);
    }
    RezarStore &store() { return booth->store(); }
};

// While it lives: the longest gap between two ticks of a 1 ms timer on the GUI thread (the
// longest time the thread was held) and the time of each save of the store.
class GuiWatch {
public:
    explicit GuiWatch(RezarStore &store)
    {
        m_saved = QObject::connect(&store, &RezarStore::librarySaved,
                                   [this](double milliseconds) { saveTimes.append(milliseconds); });
        m_clock.start();
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestStall = std::max(m_longestStall, (now - m_lastTick) / 1e6);
            m_lastTick = now;
        });
        m_ticker.start(1);
    }
    ~GuiWatch() { QObject::disconnect(m_saved); }
    double longestStallMs() const { return m_longestStall; }
    double seconds() const { return m_clock.nsecsElapsed() / 1e9; }
    double longestSaveMs() const
    {
        double longest = 0;
        for (const double t : saveTimes)
            longest = std::max(longest, t);
        return longest;
    }
    QList<double> saveTimes;

private:
    QMetaObject::Connection m_saved;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    double m_longestStall = 0;
    QTimer m_ticker;
};

// Empties the field as the operator does (select all, Backspace) and lets the save of that
// pass.
inline void emptyField(QLineEdit *field)
{
    field->setFocus();
    field->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &erase);
    QEventLoop settle;
    QTimer::singleShot(RezarStore::coalescedSaveInterval.count() * 2, &settle, &QEventLoop::quit);
    settle.exec();
}

// The keystrokes' times: the longest and the mean, in milliseconds.
struct Keystrokes {
    double longestMs = 0;
    double meanMs = 0;
};

// Types `text` into `field` at 20 characters a second with the event loop running between
// keystrokes; each keystroke is the key event and then `afterKey` (the paint the benchmark
// counts), timed together. Returns once the coalesced save after the last one has run.
inline Keystrokes typeAtTwentyASecond(QWidget *field, const QString &text, const std::function<void()> &afterKey)
{
    Keystrokes result;
    double total = 0;
    qsizetype next = 0;
    QEventLoop typing;
    QTimer keys;
    keys.setTimerType(Qt::PreciseTimer);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        if (next == text.size()) {
            keys.stop();
            QTimer::singleShot(RezarStore::coalescedSaveInterval.count() + 100, &typing, &QEventLoop::quit);
            return;
        }
        QElapsedTimer key;
        key.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(text[next++]));
        QCoreApplication::sendEvent(field, &press);
        afterKey();
        const double ms = key.nsecsElapsed() / 1e6;
        result.longestMs = std::max(result.longestMs, ms);
        total += ms;
    });
    keys.start(50);
    typing.exec();
    result.meanMs = text.isEmpty() ? 0 : total / text.size();
    return result;
}
