#pragma once
// The guest welcome screen. With a designed canvas in the event, the canvas stage with the
// full-screen button, the administration button and the camera badge over it; otherwise the
// automatic layout built from the event's texts, colours, logo and background.
//
// The view starts nothing: the mode picker writes the mode binding, and every intention
// (start, administration, full screen, album) goes to the owner's callbacks.

#include "RezarCore/Binding.h"
#include "RezarCore/Models.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;
class WelcomeCanvasStage;

// The pressed look of the welcome screen's start and album buttons: opacity 0.86 and scale
// 0.98 while pressed (the scale stays 1 with reduced motion), eased out over 0.16 s.
class WelcomePressButton : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const QRectF &)>;
    explicit WelcomePressButton(QWidget *parent = nullptr);

    void setFace(Painter face);
    qreal pressProgress() const { return m_progress; }
    qreal pressedOpacity() const;
    qreal pressedScale() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Painter m_face;
    qreal m_progress = 0;
    QVariantAnimation *m_animation = nullptr;
};

class KioskWelcomeView : public QWidget {
    Q_OBJECT
public:
    enum class CameraState { ready, unavailable, demo };

    struct ModeTexts {
        QString startTitle;
        QString symbol;
        QString pickerLabel;
        QString line;
    };
    static ModeTexts modeTexts(CaptureMode mode);
    static QString cameraStateText(CameraState state);
    static QColor cameraStateDot(CameraState state);
    // The ink on an accent: "14221B" above a luminance of 0.68, white otherwise.
    static QColor buttonInk(const QString &accent);

    // Sizes of the automatic face for a window, in points.
    struct Metrics {
        bool compact = false;
        qreal horizontalMargin = 0;
        qreal verticalMargin = 0;
        qreal titleSize = 0;
        QSizeF startButton;
        qreal albumHeight = 0;
        qreal pickerHeight = 0;
        int pickerColumns = 0;
    };
    static Metrics metrics(QSizeF window, const RezarEvent &event);

    KioskWelcomeView(RezarEvent event, Binding<CaptureMode> mode, CameraState cameraState, std::function<void()> onStart,
                     std::function<void()> onAdministration, std::function<void()> onFullscreen,
                     std::optional<std::function<void()>> onAlbum, QWidget *parent = nullptr);
    ~KioskWelcomeView() override;

    void setEvent(const RezarEvent &event);
    void setCameraState(CameraState state);
    void setOnAlbum(std::optional<std::function<void()>> onAlbum);
    // Redraws from the inputs (after the owner changed the mode behind the binding).
    void refresh();

    const RezarEvent &event() const { return m_event; }
    QColor buttonInk() const { return buttonInk(m_event.settings.accent); }
    bool showsCanvas() const { return m_event.settings.welcomeCanvas.has_value(); }
    // Hit rectangles of the automatic face, for tests.
    QRectF startButtonRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    struct Placement;
    void rebuild();
    void layoutAutomatic();
    void layoutCanvas();
    void paintAutomatic(QPainter &painter);

    RezarEvent m_event;
    Binding<CaptureMode> m_mode;
    CameraState m_cameraState;
    std::function<void()> m_onStart;
    std::function<void()> m_onAdministration;
    std::function<void()> m_onFullscreen;
    std::optional<std::function<void()>> m_onAlbum;

    // Canvas face
    WelcomeCanvasStage *m_stage = nullptr;
    QLabel *m_badge = nullptr;
    // Both faces
    QAbstractButton *m_fullscreen = nullptr;
    QAbstractButton *m_administration = nullptr;
    // Automatic face
    WelcomePressButton *m_start = nullptr;
    WelcomePressButton *m_album = nullptr;
    QList<QAbstractButton *> m_modeButtons;
    QList<CaptureMode> m_chipModes;
    std::unique_ptr<Placement> m_place;
};
