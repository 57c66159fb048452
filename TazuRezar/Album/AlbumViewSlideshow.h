#pragma once
// The slideshow of the open event's photo sessions, newest first, in a window of its own
// (on the second screen when there is one) facing the guests: the picture cross-fades to
// the next one every few seconds, and a control bar carries the event's name, a counter,
// the guest's name, the speed, shuffle, pause and full screen.
//
// The timer sleeps on the async runtime's sleeper and is started again from zero whenever
// the speed, pause, shuffle or the number of photos changes; a change of the number of
// photos also shows the newest one. The cross-fade starts once the new picture is decoded,
// so nothing else shows between two photos. The store keeps the window after it is
// closed (hidden), so the view keeps its settings until a switch of cloud account.

#include "RezarCore/Async.h"
#include "RezarCore/ModelsSession.h"
#include "Store/StoreServices.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class RezarStore;
class StudioSegmentedPicker;
class MediaThumbnail;

class SlideshowView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        Async::Sleeper *sleeper = &Async::systemSleeper();
        // A position from 0 to `bound` − 1, drawn uniformly (none: the system's generator).
        std::function<int(int bound)> random;
    };
    static constexpr int fadeMilliseconds = 600;

    explicit SlideshowView(RezarStore &store, QWidget *parent = nullptr);
    SlideshowView(RezarStore &store, Options options, QWidget *parent = nullptr);
    ~SlideshowView() override;

    QList<SessionRecord> records() const;
    std::optional<SessionRecord> currentRecord() const;
    void advance(int step);

    int index() const { return m_index; }
    bool paused() const { return m_paused; }
    double interval() const { return m_interval; }
    bool shuffle() const { return m_shuffle; }
    void setPaused(bool paused);
    void setInterval(double seconds);
    void setShuffle(bool shuffle);

    // What the control bar shows.
    QString eventName() const;
    QString counterText() const;   // "(2/5)", empty without photos
    QString guestText() const;     // "Khách chụp: …", empty without a guest name
    // The picture shown now (after its cross-fade), null while the mode's symbol shows.
    QImage shownPicture() const { return m_current; }
    std::optional<QUuid> shownID() const { return m_currentID; }
    bool fading() const { return m_fade.state() == QAbstractAnimation::Running; }

    QAbstractButton *backButton() const { return m_back; }
    QAbstractButton *forwardButton() const { return m_forward; }
    StudioSegmentedPicker *speedPicker() const { return m_speed; }
    QAbstractButton *shuffleButton() const { return m_shuffleButton; }
    QAbstractButton *pauseButton() const { return m_pauseButton; }
    QAbstractButton *fullScreenButton() const { return m_fullScreen; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void storeChanged();
    void refresh();
    void showCurrent();
    void pictureLoaded();
    void restartTimer();
    void stopTimer();
    void place();
    static QCoro::Task<void> run(QPointer<SlideshowView> view, Async::Sleeper *sleeper, Async::CancellationToken token,
                                 Async::Duration interval);

    RezarStore &m_store;
    Options m_options;
    int m_index = 0;
    bool m_paused = false;
    double m_interval = 5.0;
    bool m_shuffle = false;
    qsizetype m_recordCount = 0;
    Async::CancellationToken m_timer;
    bool m_timerRunning = false;

    MediaThumbnail *m_loader;
    QImage m_current;
    QImage m_previous;
    std::optional<QUuid> m_currentID;
    bool m_previousWasSymbol = false;
    QVariantAnimation m_fade;

    QWidget *m_arrows;
    QAbstractButton *m_back;
    QAbstractButton *m_forward;
    QWidget *m_bar;
    QLabel *m_name;
    QLabel *m_counter;
    QLabel *m_guest;
    StudioSegmentedPicker *m_speed;
    QAbstractButton *m_shuffleButton;
    QAbstractButton *m_pauseButton;
    QAbstractButton *m_fullScreen;
};

// The slideshow's window as the store keeps it: made once, hidden (not destroyed) when the
// operator closes it, placed on the available area of the second screen when there is one.
class AlbumSlideshowWindow final : public SlideshowWindow {
public:
    struct Options {
        SlideshowView::Options view;
        // The available areas of the screens, the main screen first (none: the system's).
        std::function<QList<QRect>()> screens;
    };

    explicit AlbumSlideshowWindow(RezarStore &store);
    AlbumSlideshowWindow(RezarStore &store, Options options);
    ~AlbumSlideshowWindow() override;

    void present() override;
    void close() override;

    QWidget *window() const { return m_window.get(); }
    SlideshowView *view() const { return m_view; }

private:
    std::unique_ptr<QWidget> m_window;
    SlideshowView *m_view;
};
