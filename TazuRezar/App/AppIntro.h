#pragma once
// The launch intro: a muted brand video shown once per run before the root view, ended by
// play-through, a skip (Escape), a failure, or the 9-second watchdog; at once under
// reduced motion or when the video is missing. Only the first end counts.
//
// AppIntroController holds the rules; AppIntroView draws the intro (background, video,
// skip button) and AppLaunchView swaps it for the root view with a 0.24-second fade.

#include "RezarCore/Async.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMediaPlayer;
class QVideoWidget;
class QStackedLayout;

// One playing video, as the intro sees it.
class IntroPlayback : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void play() = 0;
    virtual void stop() = 0;
    // The platform's player, when there is one (for the video surface).
    virtual QMediaPlayer *player() const { return nullptr; }
Q_SIGNALS:
    void ended();
    void failed();
};

class AppIntroController : public QObject {
    Q_OBJECT
public:
    enum class EndReason { completed, skipped, reducedMotion, unavailable, failed, timeout };
    Q_ENUM(EndReason)

    static constexpr Async::Duration watchdogLimit{9000};
    using PlaybackFactory = std::function<IntroPlayback *(const QString &file, QObject *parent)>;

    explicit AppIntroController(Async::Sleeper &sleeper = Async::systemSleeper(), QObject *parent = nullptr);
    ~AppIntroController() override;

    // Brand/IntroPortrait.mp4 or Brand/IntroLandscape.mp4 of the resources; none when the
    // file is missing.
    static std::optional<QString> resource(bool portrait);

    bool isPresenting() const { return m_isPresenting; }
    std::optional<EndReason> endReason() const { return m_endReason; }
    bool started() const { return m_started; }
    IntroPlayback *playback() const { return m_playback; }
    // The file chosen by the last start (for tests).
    QString chosenFile() const { return m_file; }

    void start(QSize size, bool reduceMotion, std::optional<QString> resourceFile = std::nullopt);
    void finish(EndReason reason);

    // Replaces how videos are played (tests).
    void setPlaybackFactory(PlaybackFactory factory) { m_factory = std::move(factory); }

Q_SIGNALS:
    void presentingChanged();
    void playbackChanged();

private:
    QCoro::Task<void> watchdog(Async::CancellationToken token);

    Async::Sleeper &m_sleeper;
    PlaybackFactory m_factory;
    bool m_isPresenting = true;
    std::optional<EndReason> m_endReason;
    bool m_started = false;
    QPointer<IntroPlayback> m_playback;
    QString m_file;
    Async::CancellationToken m_watchdogToken;
    bool m_watchdogRunning = false;
};

// The intro screen: the background FCF6EF, the video letterboxed, the skip button.
class AppIntroView : public QWidget {
    Q_OBJECT
public:
    explicit AppIntroView(AppIntroController *intro, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Follows the application's reduced-motion setting while the intro plays.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachPlayer();

    AppIntroController *m_intro;
    QVideoWidget *m_video = nullptr;
    QWidget *m_skip;
};

// The window content: the intro while it presents, then the root view made by `makeRoot`
// (which does not exist before the intro ended).
class AppLaunchView : public QWidget {
    Q_OBJECT
public:
    AppLaunchView(AppIntroController *intro, std::function<QWidget *(QWidget *parent)> makeRoot,
                  QWidget *parent = nullptr);
    QWidget *root() const { return m_root; }

Q_SIGNALS:
    void rootShown();

private:
    void showRoot();

    AppIntroController *m_intro;
    std::function<QWidget *(QWidget *)> m_makeRoot;
    QStackedLayout *m_stack;
    AppIntroView *m_introView = nullptr;
    QWidget *m_root = nullptr;
};
