#pragma once
// Drawing the Frames page's pictures (the preview, the thumbnails, the design area) away
// from the GUI thread. Drawing a frame may decode its artwork (a 36-megapixel overlay takes
// a second or more the first time), so every picture of the page is drawn on a worker when
// its inputs change and shown when it is ready; until then the page shows the picture it
// had, or a placeholder. Never drawn in a paint event.
//
// One job draws one picture: at most one drawing runs at a time, and a request made while
// one runs replaces any request still waiting, so a slider drag draws the latest value and
// never queues a backlog. GUI thread only; the drawings themselves run on the global pool.

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class FramePictureJob : public QObject {
    Q_OBJECT
public:
    using Draw = std::function<QImage()>;
    // Runs on the GUI thread with the picture of its own request, before ready().
    using Drawn = std::function<void(const QImage &)>;

    explicit FramePictureJob(QObject *parent = nullptr);
    ~FramePictureJob() override;

    // Draws `draw` on a worker (after the running drawing, replacing any waiting one);
    // `drawn` is told its picture when it is back.
    void request(Draw draw, Drawn drawn = {});
    // The last picture drawn (null before the first).
    const QImage &image() const { return m_image; }
    // Whether a drawing runs or waits.
    bool busy() const { return m_running || m_waiting.has_value(); }

    // Jobs of the process that are busy (tests and screenshots wait for none).
    static int busyCount();

Q_SIGNALS:
    // A drawing finished; image() holds it.
    void ready();

private:
    struct Request {
        Draw draw;
        Drawn drawn;
    };
    void start(Request request);
    void finished(QImage image, const Drawn &drawn);

    QImage m_image;
    bool m_running = false;
    std::optional<Request> m_waiting;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
