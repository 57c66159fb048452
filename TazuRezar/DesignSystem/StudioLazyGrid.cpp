#include "DesignSystem/StudioLazyGrid.h"

#include <QEvent>

#include <algorithm>

StudioLazyGrid::StudioLazyGrid(Metrics metrics, QWidget *parent) : QWidget(parent), m_metrics(metrics)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int StudioLazyGrid::columnCount(int width) const
{
    if (m_metrics.columns > 0)
        return m_metrics.columns;
    const int step = std::max(1, m_metrics.minimumColumnWidth + m_metrics.spacing);
    return std::max(1, (width + m_metrics.spacing) / step);
}

int StudioLazyGrid::rowCount(int width) const
{
    const int columns = columnCount(width);
    return int((m_ids.size() + columns - 1) / columns);
}

int StudioLazyGrid::heightForWidth(int width) const
{
    const int rows = rowCount(width);
    if (rows == 0)
        return 0;
    return m_metrics.topMargin + rows * m_metrics.tileHeight + (rows - 1) * m_metrics.spacing;
}

QSize StudioLazyGrid::sizeHint() const { return {400, heightForWidth(400)}; }

QSize StudioLazyGrid::minimumSizeHint() const
{
    const int narrow = std::max(120, m_metrics.minimumColumnWidth);
    return {narrow, heightForWidth(narrow)};
}

QRect StudioLazyGrid::cellRect(int index) const
{
    const int columns = columnCount();
    const int column = index % columns, row = index / columns;
    const int cellWidth = std::max(0, (width() - (columns - 1) * m_metrics.spacing) / columns);
    // The last column ends at the right edge, so rounding leaves no ragged margin.
    const int x = column == columns - 1 ? width() - cellWidth : column * (cellWidth + m_metrics.spacing);
    return {x, m_metrics.topMargin + row * (m_metrics.tileHeight + m_metrics.spacing), cellWidth, m_metrics.tileHeight};
}

std::pair<int, int> StudioLazyGrid::rowsIn(const QRect &area) const
{
    const int rows = rowCount(width());
    if (rows == 0 || area.isEmpty())
        return {0, -1};
    const int rowStep = m_metrics.tileHeight + m_metrics.spacing;
    auto rowAt = [&](int y) { return std::clamp((y - m_metrics.topMargin) / rowStep, 0, rows - 1); };
    return {rowAt(area.top()), rowAt(area.bottom())};
}

void StudioLazyGrid::setItems(QList<QUuid> ids)
{
    const int rowsBefore = rowCount(width());
    m_ids = std::move(ids);
    m_position.clear();
    m_position.reserve(m_ids.size());
    for (int i = 0; i < m_ids.size(); ++i)
        m_position.insert(m_ids[i], i);
    const QList<QUuid> shown = m_tiles.keys();
    for (const QUuid &id : shown) {
        const auto at = m_position.constFind(id);
        if (at == m_position.constEnd()) {
            dropTile(id);
            continue;
        }
        QWidget *tile = m_tiles.value(id);
        refreshTile(tile, *at);
        tile->setGeometry(cellRect(*at));
    }
    if (rowCount(width()) != rowsBefore)
        updateGeometry();
    update();
    scheduleUpdate();
}

void StudioLazyGrid::dropTile(const QUuid &id)
{
    QWidget *tile = m_tiles.take(id);
    if (!tile)
        return;
    // A tap inside the tile may still be on its way out.
    tile->hide();
    tile->deleteLater();
}

void StudioLazyGrid::scheduleUpdate()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            updateVisibleTiles();
        },
        Qt::QueuedConnection);
}

void StudioLazyGrid::updateVisibleTiles()
{
    if (m_ids.isEmpty()) {
        const QList<QUuid> ids = m_tiles.keys();
        for (const QUuid &id : ids)
            dropTile(id);
        return;
    }
    if (!isVisible())
        return;
    const auto [firstSeen, lastSeen] = rowsIn(visibleRegion().boundingRect());
    if (lastSeen < firstSeen)
        return;
    const int rows = rowCount(width()), columns = columnCount();
    // The rows in view and one more on either side are made…
    const int first = std::max(0, firstSeen - 1), last = std::min(rows - 1, lastSeen + 1);
    // … and tiles within a screen of them are kept (each holds its decoded picture).
    const int reach = last - first + 1;
    const int keepFirst = first - reach, keepLast = last + reach;
    const QList<QUuid> ids = m_tiles.keys();
    for (const QUuid &id : ids) {
        const int row = m_position.value(id) / columns;
        if (row < keepFirst || row > keepLast)
            dropTile(id);
    }
    for (int index = first * columns; index <= std::min<int>((last + 1) * columns - 1, count() - 1); ++index) {
        const QUuid &id = m_ids[index];
        QWidget *tile = m_tiles.value(id);
        if (!tile) {
            tile = createTile(index);
            m_tiles.insert(id, tile);
        }
        tile->setGeometry(cellRect(index));
        tile->show();
    }
    update();
}

void StudioLazyGrid::watchAncestors()
{
    // A scroll moves an ancestor (the scrolled body); its moves and resizes bring new rows
    // into view.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        const bool known = std::any_of(m_watched.cbegin(), m_watched.cend(),
                                       [w](const QPointer<QWidget> &seen) { return seen == w; });
        if (known)
            continue;
        w->installEventFilter(this);
        m_watched.append(w);
    }
}

bool StudioLazyGrid::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        scheduleUpdate();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        scheduleUpdate();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void StudioLazyGrid::showEvent(QShowEvent *)
{
    watchAncestors();
    scheduleUpdate();
}

void StudioLazyGrid::resizeEvent(QResizeEvent *)
{
    const int columns = columnCount();
    if (columns != m_columnsAtLastLayout) {
        m_columnsAtLastLayout = columns;
        updateGeometry();   // another column count: another height
    }
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        it.value()->setGeometry(cellRect(m_position.value(it.key())));
    scheduleUpdate();
}
