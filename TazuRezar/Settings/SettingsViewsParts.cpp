/*
 * Makes bare Qt layouts and small widgets for settings cards, taking fonts, colours and symbols
 * from the StudioText, StudioFont and Theme helpers. The larger pieces are put together from the
 * smaller ones: cardHeader from column, headline and caption, symbolLabel from row, so a change to
 * one of those shows in both. Nothing is kept between calls; the widgets live in Qt's parent tree,
 * and one made without a parent belongs to the caller until it gets one.
 */
#include "Settings/SettingsViewsParts.h"

#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace SettingsParts {

QVBoxLayout *column(QWidget *widget, int spacing)
{
    // Constructing the layout on `widget` installs it, so `widget` must not have a layout yet.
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

QLabel *headline(const QString &text, QWidget *parent)
{
    return StudioText::label(text, StudioFont::system(13, QFont::DemiBold), Theme::ink(), true, parent);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    return StudioText::label(text, StudioFont::system(11), Theme::muted(), true, parent);
}

QWidget *cardHeader(const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *header = new QWidget(parent);
    QVBoxLayout *layout = column(header, 4);
    layout->addWidget(headline(title, header));
    layout->addWidget(caption(subtitle, header));
    return header;
}

QFrame *divider(QWidget *parent, qreal opacity)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // Without this Qt would not fill the widget with its Window colour and the line would stay
    // invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::withOpacity(Theme::line(), opacity));
    line->setPalette(palette);
    line->setFrameShape(QFrame::NoFrame);
    return line;
}

QWidget *symbolLabel(const QString &symbol, const QColor &color, QLabel *label, qreal points, int spacing,
                     QWidget *parent)
{
    auto *holder = new QWidget(parent);
    QHBoxLayout *layout = row(holder, spacing);
    layout->addWidget(StudioText::symbol(symbol, points, color, holder));
    // The label may come with another parent or none; from here on the holder owns it.
    label->setParent(holder);
    layout->addWidget(label, 1);
    return holder;
}

} // namespace SettingsParts
