/*
 * Paints the option tile and holds its selection in the button's checked state: the installed face
 * reads isChecked() at paint time, so setSelected needs only a repaint. Sections that depend on a
 * condition go through followPresence, whose flag the caller keeps between calls.
 */
#include "Rezar/RezarEditLook.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QLabel>
#include <QPainter>

namespace RezarPaint {

void optionTile(QPainter &painter, const QRectF &rect, qreal radius, bool selected, const QColor &accent,
                qreal outlineWidth)
{
    painter.fillPath(StudioPaint::continuousRect(rect, radius), selected ? accent : Theme::panel());
    StudioPaint::strokeInside(painter, rect, radius, selected ? accent : Theme::line(), outlineWidth);
}

QColor optionTileText(bool selected) { return selected ? QColor(Qt::white) : Theme::ink(); }

QFont sectionHeadingFont() { return StudioFont::tracked(14, QFont::Bold, 2); }

// A section that is already hidden leaves the flag untouched, so a later true `present` does not
// show what someone else hid. Without a parent, show() would open a window of its own, so the flag
// waits.
bool followPresence(QWidget *section, bool present, bool &hiddenByItself)
{
    if (!present) {
        if (!section->isHidden()) {
            section->hide();
            hiddenByItself = true;
        }
        return false;
    }
    if (hiddenByItself && section->parentWidget()) {
        hiddenByItself = false;
        section->show();
    }
    return true;
}

} // namespace RezarPaint

RezarOptionTileButton::RezarOptionTileButton(Face face, QWidget *parent) : WelcomePressButton(parent)
{
    setCheckable(true);
    setFace([this, face = std::move(face)](QPainter &p, const QRectF &r) { face(p, r, isChecked()); });
}

void RezarOptionTileButton::setSelected(bool selected)
{
    if (isChecked() != selected)
        setChecked(selected);
    update();
}

void RezarOptionTileButton::setHint(QSize size)
{
    m_hint = size;
    updateGeometry();
}
