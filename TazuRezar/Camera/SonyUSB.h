#pragma once
// The gphoto2 transport of the fallback Sony source: every command is one run of the
// gphoto2 program, one at a time on the serial queue "tazu.sony-usb".
//
// - gphoto2 is started directly with an argument list (never through a shell), so a model,
//   port or configuration key from the camera reaches it as one argv entry, unchanged.
// - The program is the override given to the constructor, else gphoto2 on PATH, else
//   /opt/homebrew/bin/gphoto2 or /usr/local/bin/gphoto2.
// - Each run gets LANG=C and LC_ALL=C, the null device as standard input, and a fresh
//   private temporary folder (mode 0700) that receives its standard output and error and
//   is removed afterwards.
// - Each run leads a process group of its own. At the time-out the group is asked to
//   terminate and killed 2 seconds later; shutdown() does the same to a running child at
//   once; whatever is left of the group when the command ends is killed; and the kernel
//   kills a child whose queue thread ends, so no gphoto2 or helper of it outlives the program.
// - What a run writes is bounded (maximumOutputBytes): beyond it the run is ended and
//   refused. Output is parsed on the queue; only lines of valid text are kept, and a status
//   line shows gphoto2's text only when it is valid text.
// - Downloaded files (capture, live view) are taken only as regular files of the download
//   folder, opened without following links (CameraFiles).
// - renewCommandGeneration() drops every command issued before it that has not started.

#include "RezarCore/SonyCameraProperties.h"
#include "RezarCore/Async.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <optional>

class SonyUSB {
public:
    struct CommandResult {
        QString output;   // standard output
        QString error;    // standard error
    };

    // `program`: the gphoto2 to run instead of the one found on the system (tests, probe).
    explicit SonyUSB(QString program = {});
    ~SonyUSB();
    SonyUSB(const SonyUSB &) = delete;
    SonyUSB &operator=(const SonyUSB &) = delete;

    // Runs gphoto2 with `arguments`; fails with CoreError (not installed, not started,
    // non-zero exit or time-out) or Async::Cancelled (dropped before it started).
    QCoro::Task<CommandResult> command(QStringList arguments, double timeoutSeconds);
    // Returns once every command issued before it has run or been dropped.
    QCoro::Task<void> drain();

    // Takes a picture and returns its JPEG. The camera's files are downloaded into a fresh
    // empty folder: beside `saveOriginalTo` ("<name>-sony", numbered when that exists), where
    // they stay, or a private temporary one. The JPEG then replaces `saveOriginalTo` only
    // once its copy is complete.
    QCoro::Task<QImage> capture(SonyDevice device, std::optional<QString> saveOriginalTo);
    QCoro::Task<QList<CameraProperty>> properties(SonyDevice device);
    // The cameras "--auto-detect" lists.
    QCoro::Task<QList<SonyDevice>> detect();
    QCoro::Task<void> set(CameraProperty property, qint64 choice, SonyDevice device);
    // One live-view still.
    QCoro::Task<QImage> preview(SonyDevice device);

    // Every command issued before this call and not started yet fails with Async::Cancelled.
    void renewCommandGeneration();
    // Drops the waiting commands and ends the running child (TERM, KILL 2 s later).
    void shutdown();

    // The gphoto2 this transport runs, or nothing when none is installed.
    QString program() const;
    // The installed gphoto2 (PATH, then the two fixed paths), or nothing.
    static std::optional<QString> executable();

    static QString notInstalledText();
    static QString commandFailedText();
    static QString noJPEGText(const QStringList &names);
    static QString choiceRefusedText();
    static QString noPreviewText();
    static QString outputTooLargeText();
    static QString unreadableOutputText();

    // What one command may write (standard output and error together); more ends it.
    static constexpr qint64 maximumOutputBytes = 4 * 1024 * 1024;
    // The properties of "--list-all-config" output whose key is a configuration path.
    static QList<CameraProperty> cameraProperties(const QString &output);

private:
    CommandResult runOnQueue(const QStringList &arguments, double timeoutSeconds, quint64 generation);
    QImage captureOnQueue(const SonyDevice &device, const std::optional<QString> &destination, quint64 generation);
    QImage previewOnQueue(const SonyDevice &device, quint64 generation);

    QString m_program;
    Async::Generation m_generation;
    std::atomic<qint64> m_runningPid{0};
    std::atomic<bool> m_abort{false};
    Async::SerialQueue m_queue{QStringLiteral("tazu.sony-usb")};
};
