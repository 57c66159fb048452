#pragma once
// The session detail's film player: the film's frames painted from a video sink (so the
// player draws in any window, an off-screen one included), the first frame shown until the
// operator plays it, and under it the play/pause button, the position slider and the time.
// Nothing starts by itself.

#include "DesignSystem/PaintedVideoView.h"

#include <QImage>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class StyledButton;

class AlbumVideoPlayer : public QWidget {
    Q_OBJECT
public:
    explicit AlbumVideoPlayer(const QString &path, QWidget *parent = nullptr);
    ~AlbumVideoPlayer() override;

    QMediaPlayer *player() const { return m_player; }
    StyledButton *playButton() const { return m_play; }
    QSlider *slider() const { return m_slider; }
    // The picture shown now: the first frame until played, then the film's frame.
    QImage shownFrame() const { return m_screen->frame(); }
    bool hasPlayed() const { return m_played; }

    void togglePlay();

protected:
    void hideEvent(QHideEvent *) override;

private:
    void refreshControls();

    QString m_path;
    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    PaintedVideoView *m_screen;
    StyledButton *m_play;
    QSlider *m_slider;
    QLabel *m_time;
    bool m_played = false;
};
