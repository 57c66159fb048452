#pragma once
// A grid of equally tall tiles, one per item, that exists only for the rows in view. A
// library may hold thousands of sessions, so tiles (and with them their pictures, decoded
// off the GUI thread) are made for the rows in view and one row around them; tiles more
// than a screen away are given up again. The host gives the grid its width and scrolls it
// (any ancestor moving or resizing brings new rows into view).
//
// Columns are either a fixed number or adaptive: as many as fit at the minimum column
// width, the columns then sharing the width. A subclass makes and refreshes the tiles.

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class StudioLazyGrid : public QWidget {
    Q_OBJECT
public:
    struct Metrics {
        int columns = 2;             // 0: adaptive, at least `minimumColumnWidth` wide
        int minimumColumnWidth = 0;
        int spacing = 10;            // between columns and between rows
        int tileHeight = 100;
        int topMargin = 0;
    };

    explicit StudioLazyGrid(Metrics metrics, QWidget *parent = nullptr);

    const Metrics &metrics() const { return m_metrics; }
    int count() const { return int(m_ids.size()); }
    int columnCount() const { return columnCount(width()); }
    int columnCount(int width) const;
    // Where the tile of the item at `index` lies.
    QRect cellRect(int index) const;
    // The tiles that exist now, and the one of an item (null when it has none).
    QList<QWidget *> tileWidgets() const { return m_tiles.values(); }
    QWidget *tileWidget(const QUuid &id) const { return m_tiles.value(id); }
    // Makes the tiles of the rows in view and gives up those far away (runs by itself after
    // every scroll, resize or change; public for tests and benchmarks).
    void updateVisibleTiles();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The items in their new order: tiles of items that are gone go, the others are
    // refreshed and take their new place.
    void setItems(QList<QUuid> ids);
    int indexOf(const QUuid &id) const { return m_position.value(id, -1); }
    // The first and last row (inclusive) that `area` touches; (0, -1) when there is none.
    std::pair<int, int> rowsIn(const QRect &area) const;
    virtual QWidget *createTile(int index) = 0;
    virtual void refreshTile(QWidget *tile, int index) = 0;

    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scheduleUpdate();

private:
    void watchAncestors();
    void dropTile(const QUuid &id);
    int rowCount(int width) const;

    Metrics m_metrics;
    QList<QUuid> m_ids;
    QHash<QUuid, int> m_position;
    QHash<QUuid, QWidget *> m_tiles;
    bool m_pending = false;
    int m_columnsAtLastLayout = 0;
    QList<QPointer<QWidget>> m_watched;
};
