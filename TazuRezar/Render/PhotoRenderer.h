#pragma once
// PhotoRenderer: processed on-screen previews of a set of photos with a colour preset, its
// beauty settings and an optional mirror, rendered away from the GUI thread.
//
// A newer request always supersedes an older one; requests within 100 ms of the first are
// rendered once; when only the look changes, the reduced copies of the same photo objects
// (identity = QImage::cacheKey) are reused. What does not depend on the look (the reduced
// copies and, when faces are wanted, the face analyses) is made from the first request of a
// burst while the worker waits. A render that a newer request supersedes stops at the
// next stage boundary (reduce, analyse, beauty, grade) and publishes nothing. Lives on the
// GUI thread; all fields are read and written there.

#include "RezarCore/Async.h"
#include "RezarCore/ModelsColorPreset.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

struct BeautyAnalysis;

class PhotoRenderer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int faceCount READ faceCount NOTIFY faceCountChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    // Waits come from `sleeper` (the system's when null; tests pass virtual time).
    explicit PhotoRenderer(Async::Sleeper *sleeper = nullptr, QObject *parent = nullptr);
    ~PhotoRenderer() override;

    const QList<QImage> &images() const { return m_images; }
    const QList<QImage> &unprocessedImages() const { return m_unprocessedImages; }
    bool busy() const { return m_busy; }
    QString status() const { return m_status; }
    int faceCount() const { return m_faceCount; }
    quint64 generation() const { return m_generation; }

    // Returns at once; the results appear later in the published fields.
    void update(const QList<QImage> &images, const ColorPreset &preset, bool mirror, int longestSide,
                bool reportFaces);

    // How many photos were reduced (not reused) by the renders so far; for tests and benches.
    int reductions() const { return m_reductions; }
    // How many renders stopped early because a newer request superseded them.
    int stoppedRenders() const { return m_stoppedRenders; }

    static constexpr Async::Duration debounce{100};

Q_SIGNALS:
    void imagesChanged();
    void unprocessedImagesChanged();
    void busyChanged();
    void statusChanged();
    void faceCountChanged();

private:
    struct Request {
        quint64 generation = 0;
        QList<QImage> sources;
        QList<qint64> sourceIDs;
        ColorPreset preset;
        bool mirror = false;
        int longestSide = 0;
        bool reportFaces = false;
    };
    struct Rendered {
        QList<QImage> processed;
        QString summary;
        QList<QImage> reduced;
        int faceCount = -1;
        int reductions = 0;
        bool stopped = false; // superseded before its end; `reduced` may be incomplete
    };
    // Reduced copies of a burst's photos made while the worker waits.
    struct Early {
        QList<qint64> sourceIDs;
        int longestSide = 0;
        QFuture<QList<QImage>> reduced;
    };
    // The newest request's generation, read by the workers between stages.
    using Latest = std::shared_ptr<const std::atomic<quint64>>;
    static Rendered render(const Request &request, const QList<QImage> &reuse, const Latest &latest);
    static QList<QImage> reduce(const QList<QImage> &sources, int longestSide, bool analyse);
    static std::vector<BeautyAnalysis> analyseAll(const QList<QImage> &reduced);
    void prepareEarly(const Request &request);
    QCoro::Task<void> work();
    void setBusy(bool busy);

    QList<QImage> m_images;
    QList<QImage> m_unprocessedImages;
    bool m_busy = false;
    QString m_status = QStringLiteral("Chọn ảnh để xem trước.");
    int m_faceCount = -1;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    int m_stoppedRenders = 0;
    std::optional<Request> m_pending;
    bool m_workerRunning = false;
    QList<qint64> m_preparedIDs;
    int m_preparedLimit = 0;
    QList<QImage> m_preparedImages;
    QList<QImage> m_retainedSources;
    std::optional<Early> m_early;
    Async::Sleeper *m_sleeper;
    Async::CancellationToken m_alive;
    int m_reductions = 0;
};
