#pragma once
// The operator's guest screen page: the welcome canvas card, the capture modes the welcome
// screen offers (one switch per mode, the "MẶC ĐỊNH" badge on the default mode and the
// default mode picker over the enabled modes in their stored order), the frame choice with
// the default frame when guests do not choose, and the kiosk behaviour (PIN on leaving,
// the pointer, opening at start, the guests' album, the return to the welcome screen).
//
// The event's values are edited through the store's setting bindings; the mode switches,
// the default frame and the return toggle change the event and save at once. The PIN
// switch is this computer's user default. The page is built when it is shown and shows
// every library change in place (tints, badge, picker entries, rows that come and go).
// GUI thread.

#include "RezarCore/ModelsCore.h"

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class RezarStore;
class StudioBoundCheckBox;
class StudioPicker;
class StudioStepper;
class StudioSwitch;
class WelcomeCanvasSettingsCard;

class ScreenSettingsView : public QWidget {
    Q_OBJECT
public:
    // `cursorShortcut`: the command that shows the hidden pointer again, named in a note.
    ScreenSettingsView(RezarStore &store, QKeySequence cursorShortcut, QWidget *parent = nullptr);

    // The description of a mode in the mode list.
    static QString modeDescription(CaptureMode mode);
    // The note under the pointer switch, naming the shortcut in this platform's words.
    static QString cursorNote(const QKeySequence &shortcut);
    // The guests' album note, as written (its one bold word in Markdown).
    static QString guestAlbumNote();

    // ---- What the page shows, for tests
    struct ModeRow {
        CaptureMode mode;
        QLabel *symbol = nullptr;
        QLabel *title = nullptr;
        QWidget *badge = nullptr;   // "MẶC ĐỊNH", shown on the default mode only
        StudioSwitch *toggle = nullptr;
    };
    struct Controls {
        WelcomeCanvasSettingsCard *welcome = nullptr;
        StudioBoundCheckBox *modeSelector = nullptr;
        QList<ModeRow> modes;   // in the order of CaptureMode::allCases()
        StudioPicker *defaultMode = nullptr;
        StudioBoundCheckBox *frameSelector = nullptr;
        QWidget *defaultFrameRow = nullptr;
        StudioPicker *defaultFrame = nullptr;
        StudioBoundCheckBox *requirePIN = nullptr;
        StudioBoundCheckBox *hideCursor = nullptr;
        QLabel *cursorNote = nullptr;
        StudioBoundCheckBox *autoLaunch = nullptr;
        StudioBoundCheckBox *guestAlbum = nullptr;
        QLabel *guestAlbumNote = nullptr;
        StudioBoundCheckBox *idleReturn = nullptr;
        StudioStepper *idleSeconds = nullptr;
    };
    const Controls &controls() const { return m_ui; }

private:
    QWidget *buildModesCard();
    QWidget *buildFrameCard();
    QWidget *buildKioskCard();
    void refresh();
    // Switches one mode and saves, also when nothing changed.
    void switchMode(CaptureMode mode, bool enabled);
    QColor accent() const;

    RezarStore &m_store;
    QKeySequence m_cursorShortcut;
    Controls m_ui;
    QList<StudioBoundCheckBox *> m_emphasised;
};
