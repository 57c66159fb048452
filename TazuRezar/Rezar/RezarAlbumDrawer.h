#pragma once
// The event album as a guest sees it (the done screen's album drawer and the welcome
// screen's album overlay): the event's name and number of sessions, the master album's QR
// card, and every session of the event as a tile, newest first. A tile opens its session on
// the done screen (RezarViewModel::showSession). The body follows the store and the shown
// session while it is on screen; the host gives it its width and scrolls it.
//
// The grid is lazy (StudioLazyGrid): tiles exist only for the rows in view and a few rows
// around them.

#include "RezarCore/ModelsSession.h"
#include "DesignSystem/StudioLazyGrid.h"
#include "Rezar/RezarViewPaint.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class MiniSessionThumbnail;
class QLabel;
class RezarViewModel;

// One session's tile: the picture over its time of day and its QR and print marks.
class RezarAlbumTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit RezarAlbumTile(QWidget *parent = nullptr);

    void setSession(const SessionRecord &session, bool viewing, const QColor &accent);
    const SessionRecord &session() const { return m_session; }
    bool viewing() const { return m_viewing; }
    bool showsShareMark() const;
    bool showsPrintMark() const { return m_session.printJobs >= 1; }
    MiniSessionThumbnail *thumbnail() const { return m_thumbnail; }
    QWidget *badge() const { return m_badge; }

    static constexpr int pictureHeight = 120;
    static int tileHeight();
    // The session's time of day with seconds, in the locale's hour style.
    static QString timeText(const Timestamp &createdAt, const QLocale &locale);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    SessionRecord m_session;
    bool m_viewing = false;
    QColor m_accent;
    MiniSessionThumbnail *m_thumbnail;
    QWidget *m_badge;
};

// Two flexible columns of tiles, made only for the rows in view.
class RezarAlbumGrid : public StudioLazyGrid {
    Q_OBJECT
public:
    explicit RezarAlbumGrid(QWidget *parent = nullptr);

    void setSessions(QList<SessionRecord> sessions, std::optional<QUuid> shown, const QColor &accent);
    const QList<SessionRecord> &sessions() const { return m_sessions; }
    // The tiles that exist now, and the one of a session (null when it has none).
    QList<RezarAlbumTile *> tiles() const;
    RezarAlbumTile *tile(const QUuid &id) const;

    std::function<void(const SessionRecord &)> onOpen;

    static constexpr int spacing = 10;
    static constexpr int topMargin = 4;

protected:
    QWidget *createTile(int index) override;
    void refreshTile(QWidget *tile, int index) override;
    void paintEvent(QPaintEvent *) override;

private:
    QList<SessionRecord> m_sessions;
    std::optional<QUuid> m_shown;
    QColor m_accent;
    RezarPaint::ShadowCache m_plainShadow;
    RezarPaint::ShadowCache m_viewingShadow;
    QColor m_viewingShadowFor;
};

class RezarAlbumDrawerBody : public QWidget {
    Q_OBJECT
public:
    explicit RezarAlbumDrawerBody(RezarViewModel &model, QWidget *parent = nullptr);

    // Reads the store and the session state again.
    void refresh();

    QString title() const { return m_title; }
    QString countText() const { return m_count; }
    QWidget *masterCard() const { return m_card; }
    // The master album's code (hidden when the link gives no code) and zoom button.
    QAbstractButton *masterCode() const { return m_code; }
    QAbstractButton *zoomButton() const { return m_zoom; }
    const QImage &masterCodeImage() const { return m_codeImage; }
    QWidget *emptyState() const { return m_empty; }
    RezarAlbumGrid *grid() const { return m_grid; }

private:
    RezarViewModel &m_model;
    QString m_title;
    QString m_count;
    QWidget *m_heading;
    QWidget *m_card;
    QAbstractButton *m_code;
    QAbstractButton *m_zoom;
    QWidget *m_sectionRow;
    QWidget *m_empty;
    RezarAlbumGrid *m_grid;
    std::optional<QString> m_link;
    QImage m_codeImage;
};
