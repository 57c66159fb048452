#pragma once
// The guest option tile of the edit step (level buttons, face chips, look buttons): a
// rounded rectangle with continuous corners, filled with the event's accent and outlined in
// it when selected, white with a Theme::line outline otherwise; its text is white or
// Theme::ink. The tile is a plain guest button (it dims a little while pressed) whose
// selection is its checked state, so assistive tools read it as selected; a click never
// toggles it: the screen sets the selection from the session state.

#include "Welcome/KioskWelcomeView.h"

#include <QColor>
#include <QRectF>
#include <QSize>

#include <functional>

class QPainter;

namespace RezarPaint {
void optionTile(QPainter &painter, const QRectF &rect, qreal radius, bool selected, const QColor &accent,
                qreal outlineWidth = 1.5);
QColor optionTileText(bool selected);
// The heading of an edit-step section: 14-point bold, 2 points of letter spacing.
QFont sectionHeadingFont();
} // namespace RezarPaint

class RezarOptionTileButton : public WelcomePressButton {
    Q_OBJECT
public:
    // Paints the tile's face; `selected` is the tile's selection.
    using Face = std::function<void(QPainter &painter, const QRectF &rect, bool selected)>;
    RezarOptionTileButton(Face face, QWidget *parent = nullptr);

    bool selected() const { return isChecked(); }
    void setSelected(bool selected);
    // The size the tile asks for in a layout.
    void setHint(QSize size);
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_minimum; }
    void setMinimumHint(QSize size) { m_minimum = size; updateGeometry(); }

protected:
    void nextCheckState() override {}

private:
    QSize m_hint{80, 44};
    QSize m_minimum{0, 0};
};
