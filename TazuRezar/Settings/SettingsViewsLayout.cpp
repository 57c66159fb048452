/*
 * Supplies the fonts, layouts and small widgets that settings pages are put together from. The
 * functions keep no state: each call returns a new font or widget, and a widget made without a
 * parent belongs to the caller until a layout or parent takes it. The layouts start with zero
 * margins, so spacing comes only from the numbers passed in.
 */
#include "Settings/SettingsViewsLayout.h"

#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace SettingsLayout {

QFont headline() { return StudioFont::system(13, QFont::DemiBold); }
QFont caption() { return StudioFont::system(11); }
QFont subheadline() { return StudioFont::system(12); }
QFont body() { return StudioFont::system(13); }

QFont monospaced(qreal points, QFont::Weight weight)
{
    QFont font = StudioFont::system(points, weight);
    font.setFamily(Imaging::monospacedFontFamily());
    // The style hint lets Qt pick another fixed-width font if the named family is not installed.
    font.setStyleHint(QFont::Monospace);
    return font;
}

QVBoxLayout *column(QWidget *widget, int spacing)
{
    // Passing the widget installs the layout on it. A widget holds one layout, so call this once
    // per widget.
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout *row(QWidget *widget, int spacing)
{
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

std::pair<QWidget *, QHBoxLayout *> rowWidget(int spacing, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    return {widget, row(widget, spacing)};
}

QLabel *headlineLabel(const QString &text, QWidget *parent)
{
    QLabel *label = StudioText::label(text, headline(), Theme::ink(), true, parent);
    return label;
}

QLabel *note(const QString &text, QWidget *parent)
{
    return StudioText::label(text, caption(), Theme::muted(), true, parent);
}

QWidget *divider(QWidget *parent, qreal opacity)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // A plain widget does not paint its palette's Window colour by itself; without this the line
    // would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::withOpacity(Theme::line(), opacity));
    line->setPalette(palette);
    return line;
}

QWidget *cardHeader(const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *header = new QWidget(parent);
    QVBoxLayout *layout = column(header, 4);
    layout->addWidget(headlineLabel(title, header));
    layout->addWidget(note(subtitle, header));
    return header;
}

QWidget *symbolLabel(const QString &symbol, const QColor &color, QLabel *label, qreal points, int spacing,
                     QWidget *parent)
{
    auto *holder = new QWidget(parent);
    QHBoxLayout *layout = row(holder, spacing);
    layout->addWidget(StudioText::symbol(symbol, points, color, holder));
    // The label moves into the holder, which deletes it from then on. It must not be null.
    label->setParent(holder);
    layout->addWidget(label, 1);
    return holder;
}

} // namespace SettingsLayout
