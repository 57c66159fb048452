/*
 * Shows sessions as tiles in a lazily filled grid, each with a thumbnail, an information column
 * and, for video modes, a switch that chooses the clip. AlbumGrid keeps the records and hands them
 * to its tiles by index; a tile passes its record on to a MediaThumbnail, which supplies a decoder
 * that works without the widget. The choice itself lives outside: the tiles read and write it
 * through the two callbacks given to the grid. The height of a tile is worked out in one place,
 * and painting and placing must follow the same rows.
 */
#include "Album/AlbumViewTile.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Imaging/ImagingVideo.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QtMath>

using namespace Qt::StringLiterals;

// Shared by all thumbnails and atomic because decode() can run on several threads: the decodes so
// far, those made on the GUI thread, and a flag that holds decodes back while it is set.
std::atomic<int> MediaThumbnail::s_decodes{0};
std::atomic<int> MediaThumbnail::s_guiDecodes{0};
std::atomic<bool> MediaThumbnail::s_held{false};

namespace {

// The largest picture a tile decodes (pixels): far above any print of the booth.
constexpr qint64 largestPicture = 100LL * 1000 * 1000;

QFont titleFont() { return StudioFont::system(12, QFont::DemiBold); }
QFont demoFont() { return StudioFont::system(8, QFont::Bold); }
QFont timeFont() { return StudioFont::system(10); }
QFont captionFont() { return StudioFont::system(11); }
// Rounded up to whole pixels and used by both panelHeight() and paintEvent(), so the rows drawn
// add up to the height reserved for them.
int lineHeight(const QFont &font) { return qCeil(QFontMetricsF(font).height()); }

constexpr int infoPadding = 15;
constexpr int infoSpacing = 10;

// The picture button: plain, the thumbnail inside it.
class PictureButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tile's rounded top corners; the bottom edge meets the information column.
        const QRectF r(rect());
        // The rounded shape is made longer than the button by twice the radius and then cut at the
        // button's edge. Its lower corners fall in the part cut off, which leaves the bottom edge
        // square.
        QPainterPath shape = StudioPaint::continuousRect(r.adjusted(0, 0, 0, 2 * AlbumSessionTile::radius),
                                                         AlbumSessionTile::radius);
        QPainterPath box;
        box.addRect(r);
        shape = shape.intersected(box);
        p.fillPath(shape, Theme::withOpacity(Theme::line(), 0.45));
        if (isDown())
            p.fillPath(shape, Theme::withOpacity(Qt::black, 0.04));
    }
};

} // namespace

// ---- MediaThumbnail

MediaThumbnail::MediaThumbnail(const SessionRecord &record, QWidget *parent) : MiniSessionThumbnail(parent)
{
    // It takes the size its container gives it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setRecord(record);
}

void MediaThumbnail::setRecord(const SessionRecord &record)
{
    // The path is compared as well as the ID, since a session can get another file while it keeps
    // its ID.
    const bool sameSource = m_record.id == record.id && sourcePath(m_record) == sourcePath(record);
    // The record is stored before setSession(), because decoder() copies m_record and must find
    // the new one.
    m_record = record;
    if (!sameSource && !image().isNull())
        setSession(QUuid(), record.mode, QString());   // a new file of the same session: load again
    setSession(record.id, record.mode, sourcePath(record));
    update();
}

// Names the file that decode() reads and that setRecord() compares, so a change of the path used
// for the picture is also what triggers a new load.
QString MediaThumbnail::sourcePath(const SessionRecord &record)
{
    return record.mode.recordsVideo() ? record.output : record.printImagePath();
}

QImage MediaThumbnail::decode(const SessionRecord &record, QSize pixels)
{
    // While the flag is set the decode waits, looking again every 2 ms, and is not yet counted.
    while (s_held.load())
        QThread::msleep(2);
    ++s_decodes;
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++s_guiDecodes;
    const QString path = sourcePath(record);
    // A session without a file gives a null image, for which paintEvent() draws the mode's symbol.
    if (path.isEmpty())
        return {};
    if (record.mode.recordsVideo())
        return VideoTools::thumbnail(path);
    // Prints are JPEG files the booth wrote: decoded at the box's size.
    if (record.printPath)
        return Imaging::readJPEG(path, pixels);
    // Without a print path the file is read with a limit on its pixels; 10,000 by 10,000 is
    // exactly that limit.
    return Imaging::readPicture(path, largestPicture);
}

MiniSessionThumbnail::Decoder MediaThumbnail::decoder() const
{
    const qreal ratio = devicePixelRatioF();
    // The box is in device pixels: an inner area of 200 by 150 at a ratio of 2 asks for 400 by
    // 300. A widget that has no real size yet still gives at least one pixel each way before
    // scaling.
    const QSize box = (QSizeF(std::max(1, width() - 2 * padding), std::max(1, height() - 2 * padding)) * ratio).toSize();
    // The record and the box are captured by value, so the decoder can run on another thread
    // without touching the widget.
    return [record = m_record, box] { return decode(record, box); };
}

void MediaThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const QImage picture = image();
    if (!picture.isNull() && area.width() > 0 && area.height() > 0) {
        const QSizeF fitted = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
    } else {
        // The large-title symbol of the mode.
        StudioSymbols::paint(p, QRectF(rect()), m_record.mode.symbol(), Theme::muted(), StudioSymbols::pixelSizeForText(26));
    }
    if (m_record.mode.recordsVideo()) {
        const qreal side = StudioSymbols::pixelSizeForText(38);
        const QRectF mark(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        // The shadow: black at a third, radius 5, behind the circle of the mark.
        QPainterPath circle;
        // The shadow's circle is inset by a tenth on each side to sit behind the symbol's disc: a
        // mark of 50 gets a circle of 40. It is painted first, so the symbol covers all but its
        // soft edge.
        circle.addEllipse(mark.adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1));
        StudioPaint::paintShadow(p, circle, QColor(0, 0, 0, int(0.33 * 255)), 5, QPointF(0, 0));
        StudioSymbols::paint(p, mark, u"play.circle.fill", Qt::white, side);
    }
}

// ---- Tile

AlbumSessionTile::AlbumSessionTile(const SessionRecord &record, std::function<bool(const QUuid &)> chosen,
                                   std::function<void(const QUuid &, bool)> choose, QWidget *parent)
    : QWidget(parent), m_record(record), m_chosen(std::move(chosen)), m_choose(std::move(choose))
{
    m_picture = new PictureButton(this);
    m_picture->setCursor(Qt::PointingHandCursor);
    m_picture->setFocusPolicy(Qt::NoFocus);
    m_picture->setAccessibleName(record.mode.title());
    m_thumbnail = new MediaThumbnail(record, m_picture);
    // The thumbnail covers the whole button, so it must let clicks through or the tile could not
    // be opened.
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ID is read at the time of the click, so a tile that has been given another record opens
    // that one.
    connect(m_picture, &QAbstractButton::clicked, this, [this] { Q_EMIT opened(m_record.id); });
    setRecord(record);
}

// Adds up the rows that paintEvent() draws and place() relies on; a new row has to be added in all
// of them. With line heights of 15 for the title and 12 for the time, a photo without a guest name
// takes pictureHeight + 15 + 15 + 10 + 12 + 15, or pictureHeight + 67. A name line of 14 adds 24.
int AlbumSessionTile::panelHeight(const SessionRecord &record)
{
    int height = pictureHeight + infoPadding + lineHeight(titleFont()) + infoSpacing + lineHeight(timeFont());
    if (!record.guestName.isEmpty())
        height += infoSpacing + lineHeight(captionFont());
    if (record.mode.recordsVideo())
        height += infoSpacing + int(StudioSwitch::Metrics::of(StudioSwitch::Size::mini).track.height());
    return height + infoPadding;
}

// The grid takes this as its tile height. One letter is enough for the name, since a guest name
// takes a single line whatever its length.
int AlbumSessionTile::tallestHeight()
{
    SessionRecord tallest;
    tallest.mode = CaptureMode::guestbook;
    tallest.guestName = u"x"_s;
    return panelHeight(tallest);
}

// Also serves to reuse a tile for another record, so the switch is made or removed as the new mode
// requires.
void AlbumSessionTile::setRecord(const SessionRecord &record)
{
    m_record = record;
    m_thumbnail->setRecord(record);
    const bool clip = record.mode.recordsVideo();
    if (clip && !m_switch) {
        m_switch = new StudioSwitch(u"Chọn để ghép"_s,
                                    Binding<bool>{[this] { return m_chosen && m_chosen(m_record.id); },
                                                  [this](const bool &on) {
                                                      if (m_choose)
                                                          m_choose(m_record.id, on);
                                                  }},
                                    StudioRefresh(), StudioSwitch::Size::mini, this);
        m_switch->setFont(captionFont());
    } else if (!clip && m_switch) {
        delete m_switch;
        // The pointer is cleared because refreshChoice() and place() take a null switch to mean
        // that there is none.
        m_switch = nullptr;
    }
    // Only after m_record has changed does the switch read the right choice. place() follows
    // because a guest name that came or went changes the panel's height and so the switch's
    // position.
    refreshChoice();
    place();
    update();
}

void AlbumSessionTile::refreshChoice()
{
    if (m_switch)
        m_switch->refresh();
}

void AlbumSessionTile::place()
{
    m_picture->setGeometry(0, 0, width(), pictureHeight);
    m_thumbnail->setGeometry(0, 0, width(), pictureHeight);
    if (m_switch) {
        const QSize hint = m_switch->sizeHint();
        // The switch is the last row, so it is placed from the bottom of the panel, not of the
        // widget: a panel of 300 and a switch of 20 put its top at 300 - 15 - 20 = 265.
        const int bottom = panelHeight(m_record) - infoPadding;
        m_switch->setGeometry(infoPadding, bottom - hint.height(), std::min(hint.width(), width() - 2 * infoPadding),
                              hint.height());
    }
}

void AlbumSessionTile::resizeEvent(QResizeEvent *) { place(); }

void AlbumSessionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A widget can be taller than its own content needs; the panel ends with the content and
    // leaves the rest unpainted.
    const QRectF panel(0, 0, width(), std::min(height(), panelHeight(m_record)));
    const QPainterPath shape = StudioPaint::continuousRect(panel, radius);
    p.fillPath(shape, Theme::panel());

    const qreal left = infoPadding, right = panel.width() - infoPadding;
    qreal y = pictureHeight + infoPadding;
    // Mode and simulation mark.
    const int titleHeight = lineHeight(titleFont());
    p.setFont(titleFont());
    p.setPen(Theme::ink());
    p.drawText(QRectF(left, y, right - left, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, m_record.mode.title());
    if (m_record.demo) {
        p.setFont(demoFont());
        p.setPen(Theme::accent());
        p.drawText(QRectF(left, y, right - left, titleHeight), Qt::AlignRight | Qt::AlignVCenter, u"MÔ PHỎNG"_s);
    }
    y += titleHeight + infoSpacing;
    // Time of day, then the share and print marks.
    const int timeHeight = lineHeight(timeFont());
    p.setFont(timeFont());
    p.setPen(Theme::muted());
    p.drawText(QRectF(left, y, right - left, timeHeight), Qt::AlignLeft | Qt::AlignVCenter,
               MiniSessionThumbnail::timeText(m_record.createdAt, QLocale()));
    const qreal glyph = StudioSymbols::pixelSizeForText(10);
    // The marks are set from the right edge inwards. With a glyph of 12 and the edge at 200 the
    // printer starts at 188 and the code at 170; without the printer the code moves to 188.
    qreal markRight = right;
    if (showsPrintMark()) {
        StudioSymbols::paint(p, QRectF(markRight - glyph, y, glyph, timeHeight), u"printer", Theme::green(), glyph);
        markRight -= glyph + 6;
    }
    if (showsShareMark())
        StudioSymbols::paint(p, QRectF(markRight - glyph, y, glyph, timeHeight), u"qrcode", Theme::green(), glyph);
    y += timeHeight;
    // Guest name, one line.
    if (!m_record.guestName.isEmpty()) {
        y += infoSpacing;
        const int nameHeight = lineHeight(captionFont());
        p.setFont(captionFont());
        p.setPen(Theme::ink());
        p.drawText(QRectF(left, y, right - left, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(captionFont()).elidedText(m_record.guestName, Qt::ElideRight, int(right - left)));
    }
    StudioPaint::strokeInside(p, panel, radius, Theme::line(), 1);
}

// ---- Grid

AlbumGrid::AlbumGrid(std::function<bool(const QUuid &)> chosen, std::function<void(const QUuid &, bool)> choose,
                     QWidget *parent)
    : StudioLazyGrid(Metrics{0, minimumColumnWidth, spacing, AlbumSessionTile::tallestHeight(), 0}, parent),
      m_chosen(std::move(chosen)), m_choose(std::move(choose))
{
}

void AlbumGrid::setRecords(QList<SessionRecord> records)
{
    // The records must be in place before setItems(), because createTile() and refreshTile() look
    // them up by index. The IDs are listed in the same order, so both lists share their indexes.
    m_records = std::move(records);
    QList<QUuid> ids;
    ids.reserve(m_records.size());
    for (const SessionRecord &record : std::as_const(m_records))
        ids.append(record.id);
    setItems(std::move(ids));
}

// The cast relies on createTile() making nothing but AlbumSessionTile widgets.
AlbumSessionTile *AlbumGrid::tile(const QUuid &id) const { return static_cast<AlbumSessionTile *>(tileWidget(id)); }

QList<AlbumSessionTile *> AlbumGrid::tiles() const
{
    QList<AlbumSessionTile *> list;
    for (QWidget *tile : tileWidgets())
        list.append(static_cast<AlbumSessionTile *>(tile));
    return list;
}

// Reads the choice again for the tiles that exist now. A tile made later reads it in its
// constructor through setRecord().
void AlbumGrid::refreshChoices()
{
    for (AlbumSessionTile *tile : tiles())
        tile->refreshChoice();
}

QWidget *AlbumGrid::createTile(int index)
{
    auto *tile = new AlbumSessionTile(m_records[index], m_chosen, m_choose, this);
    connect(tile, &AlbumSessionTile::opened, this, &AlbumGrid::opened);
    return tile;
}

void AlbumGrid::refreshTile(QWidget *tile, int index) { static_cast<AlbumSessionTile *>(tile)->setRecord(m_records[index]); }
