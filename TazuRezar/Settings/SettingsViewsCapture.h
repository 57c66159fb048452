#pragma once
// The capture experience page "Cài đặt chụp": the capture-mode cards of the current event,
// and its countdown, extra shots, ready screen with automatic start, review, guest beauty,
// GIF, sound, GIF frame time, video length and guestbook prompt. Plain settings are bound
// editors over the store's setting binding; a mode card and the automatic-start switch
// change the event through the library and save at once. The page keeps no state: every
// control shows the stored value again after each library change. GUI thread.

#include "RezarCore/ModelsCore.h"

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class RezarStore;
class StudioBoundCheckBox;
class StudioBoundTextField;
class StudioSlider;
class StudioStepper;

// One mode card: the mode's symbol and title and a pill "Đang bật" or "Đang tắt".
class CaptureModeCard : public QAbstractButton {
    Q_OBJECT
public:
    CaptureModeCard(CaptureMode mode, QWidget *parent = nullptr);
    CaptureMode mode() const { return m_mode; }
    bool modeEnabled() const { return m_enabled; }
    void setModeEnabled(bool enabled);
    QString pillText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    CaptureMode m_mode;
    bool m_enabled = false;
};

class CaptureSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit CaptureSettingsView(RezarStore &store, QWidget *parent = nullptr);

    // "%.2f s" and "%.2f giây" of a GIF frame time, whatever the locale.
    static QString gifSecondsText(double seconds);
    static QString gifAccessibilityText(double seconds);

    struct Controls {
        QList<CaptureModeCard *> modeCards;   // CaptureMode::allCases() order
        StudioStepper *countdown = nullptr;
        StudioStepper *extraShots = nullptr;
        StudioBoundCheckBox *readyScreen = nullptr;
        StudioBoundCheckBox *autoStart = nullptr;
        StudioStepper *autoStartSeconds = nullptr;
        StudioBoundCheckBox *review = nullptr;
        StudioBoundCheckBox *guestBeauty = nullptr;
        StudioBoundCheckBox *createGIF = nullptr;
        StudioBoundCheckBox *sound = nullptr;
        StudioSlider *gifDelay = nullptr;
        QLabel *gifDelayText = nullptr;
        StudioStepper *videoSeconds = nullptr;
        StudioBoundTextField *prompt = nullptr;
    };
    const Controls &controls() const { return m_ui; }

private:
    QWidget *buildCaptureCard();
    QWidget *buildVideoCard();
    void toggleMode(CaptureModeCard *card);
    void refresh();

    RezarStore &m_store;
    Controls m_ui;
};
