#pragma once
// The shared look of the edit step's sections.
//
// The guest option tile (level buttons, face chips, look buttons): a rounded rectangle with
// continuous corners, filled with the event's accent and outlined in it when selected, white
// with a Theme::line outline otherwise; its text is white or Theme::ink. The tile is a plain guest button (it dims a little while pressed) whose
// selection is its checked state, so assistive tools read it as selected; a click never
// toggles it: the screen sets the selection from the session state.

#include "Welcome/KioskWelcomeView.h"

#include <QColor>
#include <QRectF>
#include <QSize>

#include <functional>

class QLabel;
class QPainter;

namespace RezarPaint {
void optionTile(QPainter &painter, const QRectF &rect, qreal radius, bool selected, const QColor &accent,
                qreal outlineWidth = 1.5);
QColor optionTileText(bool selected);
// The heading of an edit-step section: 14-point bold, 2 points of letter spacing.
QFont sectionHeadingFont();
// A section present only under a condition: hides `section` while `present` is false and
// shows it again once it holds, if it was this that hid it (and it has a host by then);
// `hiddenByItself` remembers which. Returns `present`.
bool followPresence(QWidget *section, bool present, bool &hiddenByItself);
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
