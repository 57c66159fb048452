/*
 * Shows a video ahead of the root view and swaps the two when it ends. The intro view's show event
 * calls start(), which either ends the intro at once or creates a playback and a watchdog. The
 * player's signals, the skip button, Escape, a motion-setting change and the watchdog all lead to
 * finish(), which acts only while m_isPresenting is still true. finish() clears that flag before
 * it emits presentingChanged(), and the launch view builds the root on that signal. Nothing sets
 * the flag back, so a controller serves a single intro.
 */
#include "App/AppIntro.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "RezarCore/ResourcesDirectory.h"

#include <QApplication>
#include <QAudioOutput>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStackedLayout>
#include <QUrl>
#include <QVideoWidget>

namespace {

// The platform's player, muted, pausing at the end of the item.
class MediaPlayback final : public IntroPlayback {
public:
    MediaPlayback(const QString &file, QObject *parent) : IntroPlayback(parent), m_player(new QMediaPlayer(this))
    {
        auto *audio = new QAudioOutput(this);
        audio->setMuted(true);
        m_player->setAudioOutput(audio);
        m_player->setSource(QUrl::fromLocalFile(file));
        // ended() and failed() run finish() synchronously inside this handler. That calls stop()
        // and deletes the playback with deleteLater(), so this object still exists when the emit
        // returns.
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia) {
                m_player->pause();
                Q_EMIT ended();
            } else if (status == QMediaPlayer::InvalidMedia) {
                Q_EMIT failed();
            }
        });
        // One bad file can be reported both here and as InvalidMedia. The first report ends the
        // intro and disconnects the controller, so a second one has no effect.
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
            if (error != QMediaPlayer::NoError)
                Q_EMIT failed();
        });
    }
    void play() override { m_player->play(); }
    void stop() override
    {
        m_player->pause();
        // Clearing the source lets go of the file. The player then reports NoMedia, which the
        // status handler above ignores, so stopping does not count as an end or a failure.
        m_player->setSource(QUrl());
    }
    QMediaPlayer *player() const override { return m_player; }

private:
    QMediaPlayer *m_player;
};

} // namespace

// The sleeper is kept by reference and must outlive the controller. The default factory makes the
// playback a child of the controller it is given as owner.
AppIntroController::AppIntroController(Async::Sleeper &sleeper, QObject *parent)
    : QObject(parent), m_sleeper(sleeper),
      m_factory([](const QString &file, QObject *owner) -> IntroPlayback * { return new MediaPlayback(file, owner); })
{
}

AppIntroController::~AppIntroController()
{
    // The watchdog may still be suspended in its sleep. It holds its own copy of the token, so it
    // can see the cancellation after this object is gone.
    m_watchdogToken.cancel();
}

std::optional<QString> AppIntroController::resource(bool portrait)
{
    const QString file = resourcesDirectory() + QStringLiteral("/Brand/")
                         + (portrait ? QStringLiteral("IntroPortrait") : QStringLiteral("IntroLandscape"))
                         + QStringLiteral(".mp4");
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

void AppIntroController::start(QSize size, bool reduceMotion, std::optional<QString> resourceFile)
{
    // The view calls this on each show event, so a hidden and reshown window gets here again. Only
    // the first call goes on, and none does once finish() has run.
    if (m_started || !m_isPresenting)
        return;
    m_started = true;
    if (reduceMotion) {
        finish(EndReason::reducedMotion);
        return;
    }
    // A 1080 by 1920 window gets the portrait video; a square one counts as landscape.
    const bool portrait = size.width() < size.height();
    // The path is built here because resource() returns none for a missing file. m_file thus names
    // the file that was looked for even when the intro ends as unavailable.
    m_file = resourceFile ? *resourceFile
                          : resourcesDirectory() + QStringLiteral("/Brand/")
                                + (portrait ? QStringLiteral("IntroPortrait") : QStringLiteral("IntroLandscape"))
                                + QStringLiteral(".mp4");
    if (!QFileInfo(m_file).isFile()) {
        finish(EndReason::unavailable);
        return;
    }
    m_playback = m_factory(m_file, this);
    QPointer<AppIntroController> self(this);
    connect(m_playback, &IntroPlayback::ended, this, [self] {
        if (self)
            self->finish(EndReason::completed);
    });
    connect(m_playback, &IntroPlayback::failed, this, [self] {
        if (self)
            self->finish(EndReason::failed);
    });
    // Emitted before play() so that the view can attach its video surface before the first frame.
    Q_EMIT playbackChanged();
    m_playback->play();
    // If play() already ended the intro synchronously, this watchdog still runs its 9 seconds, and
    // its finish() then returns at the m_isPresenting check.
    m_watchdogToken = Async::CancellationToken();
    watchdog(m_watchdogToken);
}

QCoro::Task<void> AppIntroController::watchdog(Async::CancellationToken token)
{
    // The controller can be destroyed during the sleep. Both locals live in the coroutine's frame,
    // so they can be checked afterwards without touching a member; finish() is called only when
    // both checks pass.
    QPointer<AppIntroController> self(this);
    const Async::CancellationToken own = token;
    QCoro::Task<void> sleeping = m_sleeper.sleep(watchdogLimit, own);
    co_await sleeping;
    if (!self || own.isCancelled())
        co_return;
    finish(EndReason::timeout);
}

void AppIntroController::finish(EndReason reason)
{
    if (!m_isPresenting)
        return;
    // Set here too, so an intro that is finished before it was ever shown cannot start later.
    m_started = true;
    m_endReason = reason;
    if (m_playback) {
        m_playback->stop();
        m_playback->disconnect(this);
        // finish() often runs inside a signal of this very playback, so deleting it directly would
        // destroy the sender in the middle of its emit.
        m_playback->deleteLater();
        // Cleared before the signal, because attachPlayer() reads playback() and hides the video
        // when it finds none.
        m_playback = nullptr;
        Q_EMIT playbackChanged();
    }
    m_watchdogToken.cancel();
    // Must precede the signal: showRoot() returns without building anything while the intro still
    // presents.
    m_isPresenting = false;
    Q_EMIT presentingChanged();
}

// ---- Intro screen

namespace {
QColor introBackground()
{
    return QColor(0xFC, 0xF6, 0xEF);
}
} // namespace

AppIntroView::AppIntroView(AppIntroController *intro, QWidget *parent) : QWidget(parent), m_intro(intro)
{
    setAccessibleName(QStringLiteral("Giới thiệu TAZU REZAR"));
    // Tells Qt not to erase the background first. This holds only as long as paintEvent() fills
    // the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ButtonLabel label;
    label.text = QStringLiteral("Bỏ qua");
    label.symbol = QStringLiteral("arrow.right");
    label.spacing = 8;
    auto *skip = new StyledButton(SecondaryStyle{}, label, this);
    skip->setAccessibleName(QStringLiteral("Bỏ qua intro"));
    skip->setObjectName(QStringLiteral("app.intro.skip"));
    skip->setFixedHeight(44);
    connect(skip, &QAbstractButton::clicked, intro, [intro] { intro->finish(AppIntroController::EndReason::skipped); });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, intro, [intro] { intro->finish(AppIntroController::EndReason::skipped); });
    m_skip = skip;
    connect(intro, &AppIntroController::playbackChanged, this, &AppIntroView::attachPlayer);
    // Reduced motion switched on while the intro plays ends it; the watch lasts as long as
    // the intro presents.
    if (intro->isPresenting()) {
        // The setting is a dynamic property of the application object, so the filter has to sit
        // there. It then sees the events of every object in the application, and eventFilter()
        // narrows them down to that one change.
        qApp->installEventFilter(this);
        connect(intro, &AppIntroController::presentingChanged, this, [this] {
            if (!m_intro->isPresenting())
                qApp->removeEventFilter(this);
        });
    }
}

bool AppIntroView::eventFilter(QObject *watched, QEvent *event)
{
    // The cast is valid only after the type check, so the order of these tests matters. Switching
    // the setting off also sends this event; the last test lets only switching on end the intro.
    if (watched == qApp && event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == StudioMotion::reduceMotionProperty
        && isVisible() && StudioMotion::reduceMotion())
        m_intro->finish(AppIntroController::EndReason::reducedMotion);
    return QWidget::eventFilter(watched, event);
}

void AppIntroView::attachPlayer()
{
    // Runs both when a playback appears and when finish() drops it. A playback without a platform
    // player is handled like none: only the background and the skip button show.
    IntroPlayback *playback = m_intro->playback();
    if (!playback || !playback->player()) {
        if (m_video)
            m_video->hide();
        return;
    }
    // The video widget is made once and placed by hand, as this view has no layout. It goes to the
    // bottom of the stack and the skip button is raised again, so that the button stays clickable.
    if (!m_video) {
        m_video = new QVideoWidget(this);
        m_video->setAspectRatioMode(Qt::KeepAspectRatio);
        m_video->setAccessibleName(QString());
        m_video->lower();
    }
    playback->player()->setVideoOutput(m_video);
    m_video->setGeometry(rect());
    m_video->show();
    m_skip->raise();
}

void AppIntroView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Started on show rather than in the constructor, so that size() is the size the view is shown
    // with and picks the right orientation.
    m_intro->start(size(), StudioMotion::reduceMotion());
}

void AppIntroView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_video)
        m_video->setGeometry(rect());
    const QSize hint = m_skip->sizeHint();
    // Keeps 28 pixels free at the top and right. In a view 1280 wide, a button 120 wide starts at
    // 1280 - 28 - 120 = 1132.
    m_skip->setGeometry(width() - 28 - hint.width(), 28, hint.width(), 44);
}

void AppIntroView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), introBackground());
}

// ---- Launch view

AppLaunchView::AppLaunchView(AppIntroController *intro, std::function<QWidget *(QWidget *)> makeRoot, QWidget *parent)
    : QWidget(parent), m_intro(intro), m_makeRoot(std::move(makeRoot)), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    // All pages stay visible at once, with the current one on top. The fade needs this, since the
    // root has to show through the intro.
    m_stack->setStackingMode(QStackedLayout::StackAll);
    if (intro->isPresenting()) {
        m_introView = new AppIntroView(intro, this);
        m_stack->addWidget(m_introView);
        connect(intro, &AppIntroController::presentingChanged, this, &AppLaunchView::showRoot);
    } else {
        // Queued so that rootShown() is not emitted from inside the constructor, before the caller
        // could connect to it.
        QMetaObject::invokeMethod(this, &AppLaunchView::showRoot, Qt::QueuedConnection);
    }
}

void AppLaunchView::showRoot()
{
    // The root is made at most once, and not before the intro has ended.
    if (m_root || m_intro->isPresenting())
        return;
    m_root = m_makeRoot(this);
    m_stack->addWidget(m_root);
    m_stack->setCurrentWidget(m_root);
    if (m_introView && !StudioMotion::reduceMotion()) {
        // The intro fades out over the new root view.
        m_introView->raise();
        // The effect and the animation both belong to the intro view and go away with it.
        auto *effect = new QGraphicsOpacityEffect(m_introView);
        m_introView->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", m_introView);
        fade->setDuration(240);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        QPointer<AppIntroView> introView = m_introView;
        connect(fade, &QPropertyAnimation::finished, this, [this, introView] {
            if (introView)
                introView->deleteLater();
            m_introView = nullptr;
        });
        fade->start();
    } else if (m_introView) {
        m_introView->deleteLater();
        m_introView = nullptr;
    }
    // Emitted as soon as the root is in place. With a fade, the intro still covers it for up to
    // 240 ms after this.
    Q_EMIT rootShown();
}
