#pragma once
// A video drawn inside the widget tree: a media player sends its frames to the view's video
// sink and the view paints the newest one, fitted and centred. No native window is made, so
// every widget above the view (a drawer, a dimmer, a sheet) covers it, it draws in any
// window (an off-screen one included), and grab() shows the film's picture.

#include <QColor>
#include <QImage>
#include <QWidget>

class QVideoFrame;
class QVideoSink;

class PaintedVideoView : public QWidget {
    Q_OBJECT
public:
    // `background` fills the view around (and before) the picture; transparent leaves
    // what lies under the view visible there.
    explicit PaintedVideoView(QColor background = Qt::transparent, QWidget *parent = nullptr);

    // Hand this to QMediaPlayer::setVideoSink.
    QVideoSink *videoSink() const { return m_sink; }

    // The picture painted now (null before the first).
    QImage frame() const { return m_frame; }
    // Shows `still` (for instance the film's first frame) until the sink brings a frame.
    void setFrame(QImage still);
    // While off, frames from the sink are let go and the picture stays as it is (a first
    // frame kept until the film is played). On by default.
    void setFollowsSink(bool follows) { m_follows = follows; }
    bool followsSink() const { return m_follows; }

Q_SIGNALS:
    // A frame from the sink became the picture.
    void frameShown();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void take(const QVideoFrame &frame);

    QColor m_background;
    QVideoSink *m_sink;
    QImage m_frame;
    bool m_follows = true;
};
