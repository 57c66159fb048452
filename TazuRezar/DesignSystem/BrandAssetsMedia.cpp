// The media views of BrandAssets.h: MiniSessionThumbnail, AnimatedImageView and
// LoopingVideoView.

#include "DesignSystem/BrandAssets.h"

#include "DesignSystem/BrandAssetsPrivate.h"
#include "DesignSystem/PaintedVideoView.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingVideo.h"
#include "RezarCore/Async.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QMediaPlayer>
#include <QMovie>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>

using namespace Qt::StringLiterals;
using BrandAssetsPrivate::drawFitted;
using BrandAssetsPrivate::maximumImageFileBytes;
using BrandAssetsPrivate::readImage;

// ---------------------------------------------------------------------------------------
// MiniSessionThumbnail

MiniSessionThumbnail::MiniSessionThumbnail(QWidget *parent)
    : QWidget(parent)
{
}

QImage MiniSessionThumbnail::loadPicture(CaptureMode mode, const QString &output)
{
    if (output.isEmpty())
        return {};
    if (mode.recordsVideo())
        return VideoTools::thumbnail(output);
    return readImage(output, VideoTools::thumbnailMaximumSide);
}

QString MiniSessionThumbnail::timeText(const Timestamp &createdAt, const QLocale &locale)
{
    // The locale's own hour style (12 or 24 hours, padded or not) with minutes and seconds.
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    QString hours = u"HH"_s;
    for (const QString &candidate : {u"hh"_s, u"h"_s, u"HH"_s, u"H"_s}) {
        if (pattern.contains(candidate)) {
            hours = candidate;
            break;
        }
    }
    QString format = hours + u":mm:ss"_s;
    if (pattern.contains(u"ap"_s, Qt::CaseInsensitive))
        format += u" AP"_s;
    return locale.toString(createdAt.toDateTime().toLocalTime().time(), format);
}

QThreadPool &MiniSessionThumbnail::decodePool()
{
    // A few threads at low priority: a screenful of pictures decoding never takes the
    // processor from the GUI thread that scrolls them (a screen of tiles decodes in well
    // under a quarter second on three).
    // The pool lives to the end of the process; the application's end drops the decodes
    // that have not started and waits for the running ones.
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 4, 2, 3));
        threads->setThreadPriority(QThread::LowPriority);
        Async::stopAtExit([threads] {
            threads->clear();
            threads->waitForDone();
        });
        return threads;
    }();
    return *pool;
}

MiniSessionThumbnail::Decoder MiniSessionThumbnail::decoder() const
{
    return [mode = mode(), output = m_output] { return loadPicture(mode, output); };
}

void MiniSessionThumbnail::clearPicture()
{
    m_img = {};
    m_loadedFor = {};
    if (m_loading) {
        m_current->store(++m_generation);
        m_loading = false;
    }
    update();
}

void MiniSessionThumbnail::setSession(const QUuid &id, CaptureMode mode, const QString &output)
{
    const bool sameSession = m_mode && id == m_id;
    m_id = id;
    m_mode = mode;
    m_output = output;
    if (sameSession)
        return;
    if (isVisible())
        start();
}

void MiniSessionThumbnail::start()
{
    if (!m_mode)
        return;
    if (m_loadedFor == m_id && !m_img.isNull())
        return;
    const quint64 generation = ++m_generation;
    m_current->store(generation);
    m_loading = true;
    if (!m_spinTimer)
        m_spinTimer = startTimer(80);
    const QUuid id = m_id;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, id] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // a newer session, or the tile went away
        m_loading = false;
        m_loadedFor = id;
        // The result, present or absent, is what the tile shows now: a session whose
        // picture cannot be read shows the indicator, not the picture of the one before.
        m_img = watcher->result();
        if (!m_img.isNull() && m_spinTimer) {
            killTimer(m_spinTimer);
            m_spinTimer = 0;
        }
        update();
        Q_EMIT loaded();
    });
    watcher->setFuture(QtConcurrent::run(&decodePool(), [decode = decoder(), current = m_current, generation] {
        return current->load() == generation ? decode() : QImage();
    }));
    update();
}

void MiniSessionThumbnail::showEvent(QShowEvent *)
{
    start();
}

void MiniSessionThumbnail::hideEvent(QHideEvent *)
{
    if (m_loading) {
        m_current->store(++m_generation); // cancel: the pending result is dropped
        m_loading = false;
    }
}

void MiniSessionThumbnail::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_spinTimer)
        return;
    m_spin = (m_spin + 1) % 8;
    update();
}

void MiniSessionThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_img.isNull()) {
        drawFitted(p, QRectF(rect()).adjusted(4, 4, -4, -4), m_img);
        return;
    }
    // The small progress indicator: eight spokes, the newest darkest.
    const QPointF c = QRectF(rect()).center();
    const qreal outer = 8, inner = 4;
    for (int i = 0; i < 8; ++i) {
        const qreal angle = (i * 45.0) * M_PI / 180.0;
        const int age = (i - m_spin + 8) % 8;
        p.setPen(QPen(Theme::withOpacity(Theme::muted(), 1.0 - age * 0.11), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                   c + QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
    }
}

// ---------------------------------------------------------------------------------------
// AnimatedImageView

AnimatedImageView::AnimatedImageView(const QString &url, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (!url.isEmpty())
        setUrl(url);
}

void AnimatedImageView::setUrl(const QString &url)
{
    m_url = url;
    updateImage();
}

void AnimatedImageView::updateImage()
{
    if (m_loaded == m_url && (m_loads > 0 || m_url.isEmpty()))
        return;
    delete m_movie;
    ++m_loads;
    m_loaded = m_url;
    const QFileInfo info(m_url);
    if (info.isFile() && info.size() <= maximumImageFileBytes) {
        m_movie = new QMovie(m_url, QByteArray(), this);
        if (!m_movie->isValid()) {
            delete m_movie;
        } else {
            connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
            m_movie->setCacheMode(QMovie::CacheAll);
            m_movie->start();
        }
    }
    update();
}

void AnimatedImageView::paintEvent(QPaintEvent *)
{
    if (!m_movie)
        return;
    QPainter p(this);
    drawFitted(p, rect(), m_movie->currentImage());
}

// ---------------------------------------------------------------------------------------
// LoopingVideoView

LoopingVideoView::LoopingVideoView(const QString &url, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_video(new PaintedVideoView(Qt::transparent, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_video);
    // No control responds to guests.
    m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_video->setFocusPolicy(Qt::NoFocus);
}

LoopingVideoView::~LoopingVideoView() { disappear(); }

void LoopingVideoView::showEvent(QShowEvent *) { appear(); }

void LoopingVideoView::hideEvent(QHideEvent *) { disappear(); }

void LoopingVideoView::appear()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(m_player);
    m_player->setAudioOutput(m_audio); // the sound stays on
    m_player->setVideoSink(m_video->videoSink());
    m_player->setSource(QUrl::fromLocalFile(m_url));
    QMediaPlayer *player = m_player;
    m_loopObserver = connect(player, &QMediaPlayer::mediaStatusChanged, this, [player](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia) {
            player->setPosition(0);
            player->play();
        }
    });
    m_player->play();
}

void LoopingVideoView::disappear()
{
    if (m_loopObserver) {
        disconnect(m_loopObserver);
        m_loopObserver = {};
    }
    if (m_player) {
        m_player->pause();
        m_player->setVideoSink(nullptr);
        m_player->deleteLater();
        m_player = nullptr;
        m_audio = nullptr;
    }
}
