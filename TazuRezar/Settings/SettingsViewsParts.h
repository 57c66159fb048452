#pragma once
// The pieces the settings pages are laid out from: columns and rows without margins, the
// card heading (headline size) and caption (caption size, muted) texts, the header of a
// card with its subtitle, a hairline divider, and a symbol beside a text. All texts are
// plain text.

#include <QColor>
#include <QString>

class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace SettingsParts {

// A vertical / horizontal layout on `widget` without margins, `spacing` apart.
QVBoxLayout *column(QWidget *widget, int spacing);
QHBoxLayout *row(QWidget *widget, int spacing);

// A card heading: 13-point semibold ink.
QLabel *headline(const QString &text, QWidget *parent = nullptr);
// An explanation: 11-point muted, wrapped.
QLabel *caption(const QString &text, QWidget *parent = nullptr);
// A title in the headline font over a subtitle in the caption font, 4 apart.
QWidget *cardHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
// A one-point line in the line colour, at `opacity`.
QFrame *divider(QWidget *parent = nullptr, qreal opacity = 1);
// The symbol `symbol` at the size that goes with `points` text, in `color`, then `label`.
QWidget *symbolLabel(const QString &symbol, const QColor &color, QLabel *label, qreal points, int spacing = 6,
                     QWidget *parent = nullptr);

} // namespace SettingsParts
