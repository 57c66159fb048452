#pragma once
// The capture screen: the live viewfinder over the whole window, the countdown ring with
// its digits, the pose prompt and where the guests are in the session (shot n of N, dots,
// thumbnails of the shots taken), the stop control, and the stop-recording button while a
// clip records.

#include "Rezar/RezarView.h"

#include <QPointer>
#include <QWidget>

class RezarViewfinder;
class StyledButton;
class QAbstractButton;
class WelcomePressButton;
class QVariantAnimation;

// The ring and the digits over the viewfinder while the countdown runs.
class RezarCountdownOverlay : public QWidget {
    Q_OBJECT

public:
    RezarCountdownOverlay(RezarViewModel &model, QWidget *parent = nullptr);
    // The ring's filled fraction as drawn now (animated towards the countdown's).
    qreal shownFraction() const { return m_fraction; }
    void refresh();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // What the ring and the digits can cover, shadow and spring included: the animations
    // repaint only this.
    QRect animatedArea() const;
    void paintDim(QPainter &painter, const QRegion &region);

    RezarViewModel &m_model;
    // The corners of the dimmed backing, drawn once per size (its inside is a plain fill).
    QImage m_dimCorners;
    QRegion m_dimCornerRegion;
    qreal m_fraction = 1;
    qreal m_digitScale = 1.05;
    QVariantAnimation *m_ring;
    QVariantAnimation *m_digits;
};

class RezarCaptureScreen : public QWidget {
    Q_OBJECT

public:
    RezarCaptureScreen(RezarViewModel &model, const RezarView::Parts &parts, QWidget *parent = nullptr);
    void refresh();

    RezarViewfinder *viewfinder() const { return m_viewfinder; }
    RezarCountdownOverlay *countdownOverlay() const { return m_countdown; }
    QWidget *stopControl() const;
    QWidget *retakeAllButton() const;
    QWidget *stopRecordingButton() const;
    QAbstractButton *lockButton() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    class Hud;
    void layoutItems();
    bool recording() const;

    RezarViewModel &m_model;
    const RezarView::Parts &m_parts;
    RezarViewfinder *m_viewfinder;
    RezarCountdownOverlay *m_countdown;
    Hud *m_hud;
    WelcomePressButton *m_stop;
    WelcomePressButton *m_fullscreen;
    WelcomePressButton *m_lock;
    WelcomePressButton *m_retakeAll;
    StyledButton *m_stopRecording;
    QImage m_shadow;
    QSize m_shadowFor;
};
