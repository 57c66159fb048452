/*
 * Plays the store's photo sessions as a cross-fading slideshow, in a window that survives being
 * closed. The view keeps an index into a list it reads from the store anew at each use. Arrows,
 * timer and store changes lead to refresh(), which updates the control bar and hands the current
 * record to a loader that paints nothing. Once the loader has its picture, pictureLoaded() sets
 * the old one aside and starts the fade that paintEvent() blends. The timer is a coroutine with a
 * cancellation token; a changed setting replaces it by a new one, and hiding the view stops it.
 */
#include "Album/AlbumViewSlideshow.h"

#include "Album/AlbumViewTile.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioFittedText.h"
#include "Imaging/ImagingColor.h"
#include "Store/RezarStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int picturePadding = 40;

// A button without chrome: one symbol, optionally on a circle.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(QString symbol, qreal points, QColor color, QColor circle, int padding, QWidget *parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_points(points), m_color(std::move(color)),
          m_circle(std::move(circle)), m_padding(padding)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // The side is rounded up before the padding is added on both sides, so the symbol is not
        // cut: a symbol of 26.4 pixels with padding 14 gives 27 + 28 = 55.
        const int side = int(std::ceil(StudioSymbols::pixelSizeForText(points))) + 2 * padding;
        setFixedSize(side, side);
    }
    void setSymbol(const QString &symbol)
    {
        m_symbol = symbol;
        update();
    }
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_circle.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_circle);
            p.drawEllipse(QRectF(rect()));
        }
        StudioSymbols::paint(p, QRectF(rect()), m_symbol, isDown() ? Theme::withOpacity(m_color, 0.6) : m_color,
                             StudioSymbols::pixelSizeForText(m_points));
    }

private:
    QString m_symbol;
    qreal m_points;
    QColor m_color;
    QColor m_circle;
    int m_padding;
};

// Loads the pictures through MediaThumbnail; the slideshow paints them itself.
class PictureLoader : public MediaThumbnail {
public:
    using MediaThumbnail::MediaThumbnail;

protected:
    // Empty on purpose: the loader is a visible child covering the picture area, and painting here
    // would put its picture on top of the view's cross-fade.
    void paintEvent(QPaintEvent *) override {}
};

QColor white(qreal opacity) { return Theme::withOpacity(Qt::white, opacity); }

QColor backdrop() { return colorFromHex(u"171E19"); }

} // namespace

SlideshowView::SlideshowView(RezarStore &store, QWidget *parent) : SlideshowView(store, Options{}, parent) {}

SlideshowView::SlideshowView(RezarStore &store, Options options, QWidget *parent)
    : QWidget(parent), m_store(store), m_options(std::move(options))
{
    // Options may carry a null sleeper or an empty function; both are replaced here, so run() and
    // advance() can use them without a check.
    if (!m_options.sleeper)
        m_options.sleeper = &Async::systemSleeper();
    if (!m_options.random)
        m_options.random = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
    setAutoFillBackground(false);
    setMinimumSize(480, 320);

    m_loader = new PictureLoader(SessionRecord{}, this);
    // The loader lies over the picture area, so it must let mouse events through to the view.
    m_loader->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_loader, &MiniSessionThumbnail::loaded, this, &SlideshowView::pictureLoaded);
    m_fade.setDuration(fadeMilliseconds);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });

    // The arrows.
    m_arrows = new QWidget(this);
    m_arrows->setAttribute(Qt::WA_TranslucentBackground);
    auto *arrows = new QHBoxLayout(m_arrows);
    arrows->setContentsMargins(20, 0, 20, 0);
    m_back = new SymbolButton(u"chevron.left"_s, 22, white(0.75), Theme::withOpacity(Qt::black, 0.35), 14, m_arrows);
    m_forward = new SymbolButton(u"chevron.right"_s, 22, white(0.75), Theme::withOpacity(Qt::black, 0.35), 14, m_arrows);
    m_back->setAccessibleName(u"Ảnh trước"_s);
    m_forward->setAccessibleName(u"Ảnh sau"_s);
    arrows->addWidget(m_back);
    arrows->addStretch(1);
    arrows->addWidget(m_forward);
    connect(m_back, &QAbstractButton::clicked, this, [this] { advance(-1); });
    connect(m_forward, &QAbstractButton::clicked, this, [this] { advance(+1); });

    // The control bar.
    m_bar = new QWidget(this);
    m_bar->setAutoFillBackground(true);
    QPalette palette = m_bar->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.55f));
    m_bar->setPalette(palette);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(24, 14, 24, 14);
    bar->setSpacing(16);
    auto *caption = new QVBoxLayout;
    caption->setSpacing(3);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_name = new StudioFittedLabel(QString(), StudioFont::system(14, QFont::DemiBold), white(0.85), TextFit{1, 1}, m_bar);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_counter = StudioText::label(QString(), StudioFont::system(11), white(0.85 * 0.6), false, m_bar);
    titleRow->addWidget(m_name);
    titleRow->addWidget(m_counter);
    titleRow->addStretch(1);
    caption->addLayout(titleRow);
    m_guest = StudioText::label(QString(), StudioFont::system(11), Theme::accent(), false, m_bar);
    caption->addWidget(m_guest);
    bar->addLayout(caption);
    bar->addStretch(1);
    m_speed = new StudioSegmentedPicker(u"Tốc độ"_s,
                                        {StudioSegment::of(3.0, u"3s"_s), StudioSegment::of(5.0, u"5s"_s),
                                         StudioSegment::of(8.0, u"8s"_s), StudioSegment::of(12.0, u"12s"_s)},
                                        QVariant(m_interval), m_bar);
    m_speed->setFixedWidth(180);
    m_speed->setCompact(true);
    bar->addWidget(m_speed);
    connect(m_speed, &StudioSegmentedPicker::selectionChanged, this,
            [this](const QVariant &value) { setInterval(value.toDouble()); });
    m_shuffleButton = new SymbolButton(u"shuffle"_s, 16, white(0.85), Qt::transparent, 4, m_bar);
    m_pauseButton = new SymbolButton(u"pause.fill"_s, 16, white(0.85), Qt::transparent, 4, m_bar);
    m_fullScreen = new SymbolButton(u"arrow.up.left.and.arrow.down.right"_s, 15, white(0.85), Qt::transparent, 4, m_bar);
    m_fullScreen->setToolTip(u"Toàn màn hình"_s);
    m_fullScreen->setAccessibleName(u"Toàn màn hình"_s);
    bar->addWidget(m_shuffleButton);
    bar->addWidget(m_pauseButton);
    bar->addWidget(m_fullScreen);
    connect(m_shuffleButton, &QAbstractButton::clicked, this, [this] { setShuffle(!m_shuffle); });
    connect(m_pauseButton, &QAbstractButton::clicked, this, [this] { setPaused(!m_paused); });
    // The button acts on the application's active window, whichever that is, and does nothing
    // while the application has none.
    connect(m_fullScreen, &QAbstractButton::clicked, this, [] {
        QWidget *key = QApplication::activeWindow();
        if (!key)
            return;
        if (key->isFullScreen())
            key->showNormal();
        else
            key->showFullScreen();
    });

    // The count is taken before the connection is made, so a first libraryChanged with the same
    // number of photos does not count as a new photo and leaves the index alone.
    m_recordCount = records().size();
    connect(&m_store, &RezarStore::libraryChanged, this, &SlideshowView::storeChanged);
    refresh();
}

SlideshowView::~SlideshowView() { m_timer.cancel(); }

// Builds a new list at each call and keeps the store's order, which is what m_index counts in.
// Sessions of other modes are left out, so an index here is not an index into the store's
// sessions.
QList<SessionRecord> SlideshowView::records() const
{
    QList<SessionRecord> photos;
    for (const SessionRecord &record : m_store.sessions()) {
        if (record.mode == CaptureMode::photo)
            photos.append(record);
    }
    return photos;
}

std::optional<SessionRecord> SlideshowView::currentRecord() const
{
    const QList<SessionRecord> list = records();
    if (list.isEmpty())
        return std::nullopt;
    // The list can have shrunk since m_index was set, so the index is wrapped to stay in range:
    // index 4 with 3 photos left gives photo 1.
    return list[m_index % list.size()];
}

// Moves to another photo for the arrows and for the timer. It does not restart the timer, so an
// arrow click leaves the running wait as it is. With shuffle on and more than one photo, the step
// is ignored and both arrows draw a position.
void SlideshowView::advance(int step)
{
    const int count = int(records().size());
    if (count == 0)
        return;
    if (m_shuffle && count > 1) {
        int drawn = m_options.random(count);
        // Drawing the photo already shown would look like a missed step, so the one after it is
        // taken: with 4 photos at index 3, a drawn 3 becomes 0.
        if (drawn == m_index % count)
            drawn = (drawn + 1) % count;
        m_index = drawn;
    } else {
        // In C++ the remainder of a negative number is negative, hence the added count: stepping
        // back from 0 among 5 photos gives (-1 + 5) % 5 = 4.
        m_index = ((m_index + step) % count + count) % count;
    }
    refresh();
}

void SlideshowView::setPaused(bool paused)
{
    // An unchanged value returns early here and in the two setters below, so it does not start the
    // wait again from zero.
    if (m_paused == paused)
        return;
    // The flag must be set before restartTimer(), because run() reads it at its start: a paused
    // view ends the new coroutine at once, and resuming starts one that waits a full interval.
    m_paused = paused;
    refresh();
    restartTimer();
}

void SlideshowView::setInterval(double seconds)
{
    // This check also ends the round trip through refresh(), which sets the picker's selection:
    // should the picker report that same speed back, nothing more happens.
    if (m_interval == seconds)
        return;
    m_interval = seconds;
    refresh();
    restartTimer();
}

void SlideshowView::setShuffle(bool shuffle)
{
    if (m_shuffle == shuffle)
        return;
    m_shuffle = shuffle;
    refresh();
    restartTimer();
}

QString SlideshowView::eventName() const { return m_store.currentEvent().name; }

QString SlideshowView::counterText() const
{
    const qsizetype count = records().size();
    if (count == 0)
        return {};
    return u"("_s + QString::number(m_index % count + 1) + u"/"_s + QString::number(count) + u")"_s;
}

QString SlideshowView::guestText() const
{
    const std::optional<SessionRecord> record = currentRecord();
    if (!record || record->guestName.isEmpty())
        return {};
    return u"Khách chụp: "_s + record->guestName;
}

// Tells a change in the number of photos from a change within them. Going from 5 to 6 photos jumps
// to index 0, and so does a removal; an edited guest name keeps the index and the running wait and
// only renews what is shown.
void SlideshowView::storeChanged()
{
    const qsizetype count = records().size();
    if (count != m_recordCount) {
        // Another number of photos: the newest one, and the wait from zero.
        m_recordCount = count;
        m_index = 0;
        refresh();
        restartTimer();
        return;
    }
    refresh();
}

// Brings the control bar and the picture in line with the current state. Each path that changes
// the index, a setting or the library ends here, so the widgets need no updates elsewhere.
void SlideshowView::refresh()
{
    const qsizetype count = records().size();
    m_name->setText(eventName());
    m_counter->setText(counterText());
    m_counter->setVisible(count > 0);
    const QString guest = guestText();
    m_guest->setText(guest);
    m_guest->setVisible(!guest.isEmpty());
    // With fewer than two photos there is nothing to step to, so both arrows go away together with
    // their container.
    m_arrows->setVisible(count >= 2);
    m_speed->setSelection(QVariant(m_interval));
    auto *shuffle = static_cast<SymbolButton *>(m_shuffleButton);
    shuffle->setSymbol(m_shuffle ? u"shuffle.circle.fill"_s : u"shuffle"_s);
    shuffle->setToolTip(m_shuffle ? u"Đang bật phát ngẫu nhiên"_s : u"Bật phát ngẫu nhiên"_s);
    shuffle->setAccessibleName(shuffle->toolTip());
    auto *pause = static_cast<SymbolButton *>(m_pauseButton);
    pause->setSymbol(m_paused ? u"play.fill"_s : u"pause.fill"_s);
    pause->setToolTip(m_paused ? u"Tiếp tục"_s : u"Tạm dừng"_s);
    pause->setAccessibleName(pause->toolTip());
    showCurrent();
    update();
}

void SlideshowView::showCurrent()
{
    const std::optional<SessionRecord> record = currentRecord();
    if (!record) {
        // Without an ID the next picture to load counts as the first one and fades in from the
        // backdrop alone, not from a photo that has left the list.
        m_currentID.reset();
        m_current = {};
        m_previous = {};
        m_fade.stop();
        return;
    }
    if (m_loader->record().id == record->id) {
        m_loader->setRecord(*record);   // the same session: its picture stays
        return;
    }
    m_loader->setRecord(*record);       // decodes off the GUI thread, then cross-fades
}

// Runs when the loader has finished, with or without a picture. m_current changes here and not in
// showCurrent(), so the old photo stays on screen for as long as the new one is decoding.
void SlideshowView::pictureLoaded()
{
    const std::optional<SessionRecord> record = currentRecord();
    // The index may have moved on during the load; a picture that no longer belongs to the current
    // record is dropped.
    if (!record || record->id != m_loader->record().id)
        return;
    m_previous = m_current;
    // This must be read before m_current is replaced: a known ID with a null image means the
    // symbol was on screen, and the symbol is then what fades out.
    m_previousWasSymbol = m_currentID.has_value() && m_current.isNull();
    const bool first = !m_currentID.has_value();
    m_current = m_loader->image();
    m_currentID = record->id;
    m_fade.stop();
    if (first) {
        m_previous = {};
        m_fade.setCurrentTime(0);
    }
    m_fade.start();
}

void SlideshowView::restartTimer()
{
    // The old coroutine is cancelled first, so two of them never advance the view side by side. A
    // hidden view gets no new one; showEvent() starts it later.
    stopTimer();
    if (!isVisible())
        return;
    // A fresh token is needed, since stopTimer() has just cancelled the old one and run() would
    // return at once with it.
    m_timer = Async::CancellationToken();
    m_timerRunning = true;
    // The returned task is dropped and the coroutine goes on by itself. The interval is passed in
    // whole milliseconds, so 3.0 seconds becomes 3000.
    run(this, m_options.sleeper, m_timer,
        Async::Duration(qint64(std::llround(m_interval * 1000.0))));
}

void SlideshowView::stopTimer()
{
    m_timer.cancel();
    m_timerRunning = false;
}

// Static and given its arguments by value, because it can outlive the view: after each wait the
// QPointer is checked before anything of the view is touched.
QCoro::Task<void> SlideshowView::run(QPointer<SlideshowView> view, Async::Sleeper *sleeper, Async::CancellationToken token,
                                     Async::Duration interval)
{
    while (true) {
        // With fewer than two photos the loop ends instead of idling. That loses nothing: a change
        // in the number of photos, the end of a pause and showing the view each go through
        // restartTimer().
        if (!view || token.isCancelled() || view->m_paused || view->records().size() < 2)
            co_return;
        co_await sleeper->sleep(interval, token);
        // The view can be destroyed, paused or emptied during the sleep, so the conditions are
        // checked again before the index moves.
        if (!view || token.isCancelled() || view->m_paused || view->records().isEmpty())
            co_return;
        view->advance(+1);
    }
}

void SlideshowView::showEvent(QShowEvent *)
{
    place();
    restartTimer();
}

void SlideshowView::hideEvent(QHideEvent *) { stopTimer(); }

void SlideshowView::resizeEvent(QResizeEvent *) { place(); }

void SlideshowView::place()
{
    // The loader's size also decides the size its pictures are decoded at, so it must be set here
    // even though it paints nothing. A view of 1080 by 720 gives it 1000 by 640.
    const QRect picture = rect().adjusted(picturePadding, picturePadding, -picturePadding, -picturePadding);
    m_loader->setGeometry(picture);
    m_loader->lower();
    const int barHeight = m_bar->sizeHint().height();
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    const int arrowsHeight = m_arrows->sizeHint().height();
    m_arrows->setGeometry(0, (height() - arrowsHeight) / 2, width(), arrowsHeight);
}

void SlideshowView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), backdrop());
    // The same inset as the loader's geometry plus its own padding, so the picture is drawn in the
    // box it was decoded for.
    const QRectF area = QRectF(rect()).adjusted(picturePadding + MediaThumbnail::padding, picturePadding + MediaThumbnail::padding,
                                                -picturePadding - MediaThumbnail::padding,
                                                -picturePadding - MediaThumbnail::padding);
    if (records().isEmpty()) {
        const qreal symbol = StudioSymbols::pixelSizeForText(60);
        const QFont font = StudioFont::system(13);
        const qreal text = QFontMetricsF(font).height();
        // The symbol, a gap of 20 and the text line are centred as one block: with heights 80 and
        // 16 the block is 116 high and starts 58 above the centre.
        const qreal top = rect().center().y() - (symbol + 20 + text) / 2;
        StudioSymbols::paint(p, QRectF(0, top, width(), symbol), u"camera.aperture", white(0.6), symbol);
        p.setFont(font);
        p.setPen(white(0.6));
        p.drawText(QRectF(0, top + symbol + 20, width(), text), Qt::AlignCenter,
                   u"Những khoảnh khắc mới sẽ xuất hiện tại đây."_s);
        return;
    }
    // Outside a running fade t is 1, so the current picture is drawn in full and the previous one
    // is skipped. At t = 0.25 the previous has opacity 0.75 and the current 0.25.
    const qreal t = m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toDouble() : 1.0;
    const auto draw = [&](const QImage &picture, bool symbolInstead, qreal opacity) {
        if (opacity <= 0)
            return;
        p.setOpacity(opacity);
        if (!picture.isNull()) {
            // Scales the picture to the largest size that fits without cropping: 1200 by 1800 in
            // an area of 900 by 600 becomes 400 by 600, centred.
            const QSizeF fitted = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
        } else if (symbolInstead) {
            StudioSymbols::paint(p, area, u"camera.fill", Theme::muted(), StudioSymbols::pixelSizeForText(26));
        }
        p.setOpacity(1);
    };
    draw(m_previous, m_previousWasSymbol, 1.0 - t);
    // A picture that could not be read shows the mode's symbol, once its load has ended.
    draw(m_current, m_currentID.has_value(), t);
}

// ---- Window

AlbumSlideshowWindow::AlbumSlideshowWindow(RezarStore &store) : AlbumSlideshowWindow(store, Options{}) {}

AlbumSlideshowWindow::AlbumSlideshowWindow(RezarStore &store, Options options) : m_window(std::make_unique<QWidget>())
{
    m_window->setWindowTitle(u"TAZU REZAR • Trình chiếu"_s);
    // The unique_ptr owns the window, so Qt must not delete it on closing. Closing then only hides
    // it, and the view inside keeps its index and settings.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SlideshowView(store, options.view, m_window.get());
    layout->addWidget(m_view);
    m_window->setGeometry(100, 100, 1080, 720);
    QList<QRect> screens;
    if (options.screens) {
        screens = options.screens();
    } else {
        for (QScreen *screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
    }
    // The size set above stays in use with a single screen; otherwise the window fills the
    // available area of the second entry.
    if (screens.size() > 1)
        m_window->setGeometry(screens[1]);
}

AlbumSlideshowWindow::~AlbumSlideshowWindow() = default;

// Showing the window starts the slideshow's timer through the view's show event. A window that is
// already visible is only brought to the front, so its wait goes on undisturbed.
void AlbumSlideshowWindow::present()
{
    if (!m_window->isVisible())
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void AlbumSlideshowWindow::close() { m_window->close(); }
