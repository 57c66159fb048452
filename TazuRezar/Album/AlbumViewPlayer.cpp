/*
 * Plays one local film inside a widget, with a still picture standing in until playback is asked
 * for. Two sources feed the screen: a thumbnail made on a worker thread and the player's video
 * sink, and m_played decides which one counts. The player's signals drive the slider, the time and
 * the button, while dragging the slider seeks the player.
 */
#include "Album/AlbumViewPlayer.h"

#include "DesignSystem/PaintedVideoView.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingVideo.h"

#include <QAudioOutput>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace {

// Whole seconds, rounded down, with minutes that run past 59: 65400 ms gives 65 s and "1:05",
// 3600000 ms gives "60:00". Negative input shows as "0:00".
QString clock(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

AlbumVideoPlayer::AlbumVideoPlayer(const QString &path, QWidget *parent) : QWidget(parent), m_path(path)
{
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The frame area: black, the picture fitted; the first frame stays until played.
    m_screen = new PaintedVideoView(Qt::black, this);
    // Keeps frames the player may deliver on loading from replacing the still picture; togglePlay
    // lifts this.
    m_screen->setFollowsSink(false);
    m_player->setVideoSink(m_screen->videoSink());
    column->addWidget(m_screen, 1);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_play = new StyledButton(StudioIconStyle{30}, ButtonLabel{QString(), u"play.fill"_s});
    m_play->setAccessibleName(u"Phát"_s);
    controls->addWidget(m_play);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, 0);
    controls->addWidget(m_slider, 1);
    m_time = StudioText::label(clock(0) + u" / "_s + clock(0), StudioFont::system(11), Theme::muted(), false, this);
    controls->addWidget(m_time);
    column->addLayout(controls);

    connect(m_play, &QAbstractButton::clicked, this, &AlbumVideoPlayer::togglePlay);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        m_slider->setRange(0, int(duration));
        refreshControls();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the handle is held, playback must not pull it away from the pointer.
        if (!m_slider->isSliderDown())
            m_slider->setValue(int(position));
        refreshControls();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &AlbumVideoPlayer::refreshControls);
    // sliderMoved comes only from dragging, so the setValue above does not seek the player back to
    // its own position.
    connect(m_slider, &QSlider::sliderMoved, m_player, [this](int value) { m_player->setPosition(value); });

    // The first frame, read off the GUI thread (a local file only).
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // A slow thumbnail can arrive after playback began and would then cover a film frame.
        if (!m_played)
            m_screen->setFrame(watcher->result());
    });
    // The path is captured by value: the worker never touches the widget, which may be gone before
    // it ends.
    watcher->setFuture(QtConcurrent::run([path] { return VideoTools::thumbnail(path); }));
    m_player->setSource(QUrl::fromLocalFile(path));
}

// Stopping here, while the child controls still exist, lets refreshControls answer the state
// change.
AlbumVideoPlayer::~AlbumVideoPlayer() { m_player->stop(); }

void AlbumVideoPlayer::togglePlay()
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_player->pause();
        return;
    }
    // Set before play(), so a thumbnail finishing from now on is dropped.
    m_played = true;
    m_screen->setFollowsSink(true);
    m_player->play();
}

void AlbumVideoPlayer::refreshControls()
{
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_play->setSymbol(playing ? u"pause.fill"_s : u"play.fill"_s);
    m_play->setAccessibleName(playing ? u"Tạm dừng"_s : u"Phát"_s);
    m_time->setText(clock(m_player->position()) + u" / "_s + clock(m_player->duration()));
}

// Hiding pauses the film and keeps its position; showing it again does not resume it.
void AlbumVideoPlayer::hideEvent(QHideEvent *)
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
}
