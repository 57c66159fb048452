#pragma once
// Brand marks and media views shared by several screens: BrandAssets, BrandSymbol,
// StudioBrand (BrandAssets.cpp), MiniSessionThumbnail, AnimatedImageView and LoopingVideoView
// (BrandAssetsMedia.cpp).

#include "RezarCore/ModelsCoding.h"
#include "RezarCore/ModelsCore.h"

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QMovie>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PaintedVideoView;

// The product's two bitmap marks from the bundle folder "Brand", decoded once at no more
// than 256 pixels on the longer side.
namespace BrandAssets {

// "Symbol.png" of the Brand folder; null when missing or unreadable. Made on first use.
const QImage &symbol();
// "AppIcon1024.png" of the Brand folder; null when missing or unreadable. Made on first use.
const QImage &appIcon();

// The named PNG of the Brand folder, its orientation applied, downsampled so that its
// longer side is at most `maximumPixelSize` (never enlarged); null when missing or
// unreadable.
QImage load(const QString &name, int maximumPixelSize);

// Forgets the marks made so far, so that the next use reads the Brand folder again. Only
// for tests and the screenshot gallery: the program itself reads each mark once.
void forgetForTesting();

} // namespace BrandAssets

// One brand mark at a square size, or the "camera.fill" symbol in the inherited foreground
// colour (the palette's window text) when the mark is missing.
class BrandSymbol : public QWidget {
    Q_OBJECT
public:
    explicit BrandSymbol(qreal size, bool appIcon = false, QWidget *parent = nullptr);

    qreal side() const { return m_size; }
    bool showsAppIcon() const { return m_appIcon; }
    // Whether the mark is drawn (false: the fallback symbol).
    bool hasMark() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_size;
    bool m_appIcon;
};

// The lock-up of mark and product name on the dark sidebar and the sign-in brand panel.
class StudioBrand : public QWidget {
    Q_OBJECT
public:
    explicit StudioBrand(qreal width, QWidget *parent = nullptr);
};

// The small tile of one finished session: a spinner while the picture loads, then the
// picture (video and guestbook sessions: the first frame of the video) with 4 points of
// padding, scaled to fit. Decoding runs off the GUI thread; a result for a session that
// is no longer shown is dropped, and one whose tile went away before its decode began is
// not decoded at all. An absent picture leaves the spinner showing.
class MiniSessionThumbnail : public QWidget {
    Q_OBJECT
public:
    explicit MiniSessionThumbnail(QWidget *parent = nullptr);

    // The tile reads a session's id, mode and output only.
    void setSession(const QUuid &id, CaptureMode mode, const QString &output);
    template<class Session>
    void setSession(const Session &session)
    {
        setSession(session.id, session.mode, session.output);
    }

    QImage image() const { return m_img; }
    // Forgets the picture and drops a pending load (a tile that shows another session next
    // must not show this one's picture meanwhile).
    void clearPicture();
    bool isLoading() const { return m_loading; }

    // A session's time of day with seconds, in the locale's hour style (every session tile
    // shows it so).
    static QString timeText(const Timestamp &createdAt, const QLocale &locale);

    // The worker threads the tiles decode on.
    static QThreadPool &decodePool();

    // Loads what a tile shows for a session (blocking): the video's first frame or the image.
    static QImage loadPicture(CaptureMode mode, const QString &output);

    QSize sizeHint() const override { return {120, 90}; }

Q_SIGNALS:
    void loaded();

protected:
    // What a load runs off the GUI thread: the picture of the session as set. A subclass
    // may read another file of the session, or at another size.
    using Decoder = std::function<QImage()>;
    virtual Decoder decoder() const;
    CaptureMode mode() const { return m_mode.value_or(CaptureMode::photo); }
    QString output() const { return m_output; }

    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void start();

    QUuid m_id;
    std::optional<CaptureMode> m_mode;
    QString m_output;
    QImage m_img;
    bool m_loading = false;
    quint64 m_generation = 0;
    // The generation the worker sees: a load whose tile went away (or moved on to another
    // session) before its decode began decodes nothing.
    std::shared_ptr<std::atomic<quint64>> m_current = std::make_shared<std::atomic<quint64>>(0);
    QUuid m_loadedFor;
    int m_spin = 0;
    int m_spinTimer = 0;

protected:
    void timerEvent(QTimerEvent *) override;
};

// Plays an animated GIF, scaled proportionally to fit; the file is read once per
// distinct path.
class AnimatedImageView : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedImageView(const QString &url = {}, QWidget *parent = nullptr);

    // Applying the path the view already holds does nothing; another path is read.
    void setUrl(const QString &url);
    QString url() const { return m_url; }
    // The path whose image the view holds now (empty before the first).
    QString loaded() const { return m_loaded; }
    // How many times a file was read (for tests).
    int loadCount() const { return m_loads; }
    QMovie *movie() const { return m_movie; }

    QSize sizeHint() const override { return {320, 240}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void updateImage();

    QString m_url;
    QString m_loaded;
    QPointer<QMovie> m_movie;
    int m_loads = 0;
};

// Plays a video file in an endless loop with its sound on, without controls. The player is
// made when the view is shown and released when it is hidden; a new path takes effect the
// next time the view is shown. The film is painted inside the widget tree (PaintedVideoView),
// so overlays above the view cover it; until its first frame the view is transparent.
class LoopingVideoView : public QWidget {
    Q_OBJECT
public:
    explicit LoopingVideoView(const QString &url = {}, QWidget *parent = nullptr);
    ~LoopingVideoView() override;

    void setUrl(const QString &url) { m_url = url; }
    QString url() const { return m_url; }

    QMediaPlayer *player() const { return m_player; }
    bool hasLoopObserver() const { return bool(m_loopObserver); }
    PaintedVideoView *videoView() const { return m_video; }

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void appear();
    void disappear();

    QString m_url;
    PaintedVideoView *m_video;
    QPointer<QMediaPlayer> m_player;
    QPointer<QAudioOutput> m_audio;
    QMetaObject::Connection m_loopObserver;
};
