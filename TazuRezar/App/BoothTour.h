#pragma once
// The booth's guided tour, for a first run on a machine without a display (scripts/run):
// once signed in, it readies the current event as an operator would (the first postcard
// frame as the default frame, the cloud album of the account's event, the given printer
// with postcard paper loaded), connects the webcam, opens the guest screen and walks one
// photo session by the screens' own controls: welcome, frame, ready, countdown and capture,
// edit, done with its QR, and a print from the print drawer. It writes a screenshot of the
// window at each step into its folder and prints one line per step ("tour: …") on standard
// output; the last line is "tour: done" or "tour: FAILED <reason>". The program quits after.
//
//   TazuRezar --tour <folder> --tour-printer <queue> --tour-album <slug> …

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

class TazuRezarApp;

class BoothTour : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString folder;    // screenshots
        QString printer;   // the queue the demo event prints on
        QString album;     // the slug of the account's event
    };

    // A tour when "--tour <folder>" is among the arguments, else none.
    static std::unique_ptr<BoothTour> fromArguments(TazuRezarApp &app, const QStringList &arguments);

    BoothTour(TazuRezarApp &app, Options options);
    // Starts the tour from the event loop.
    void start();

private:
    QCoro::Task<void> run();
    QCoro::Task<void> walk();
    void shot(const QString &name);
    void say(const QString &line);

    TazuRezarApp &m_app;
    Options m_options;
    int m_shots = 0;
};
