#pragma once
// The building blocks of the settings pages' layout: margin-free columns and rows, the
// platform's text styles at this system's sizes, notes in the caption style, dividers and
// the page's column of blocks 24 apart.

#include <QFont>
#include <QString>

class QBoxLayout;
class QColor;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace SettingsLayout {

QFont headline();     // 13 pt semibold
QFont caption();      // 11 pt
QFont subheadline();  // 12 pt
QFont body();         // 13 pt
// The monospaced design (equal-width digits and letters).
QFont monospaced(qreal points, QFont::Weight weight = QFont::Normal);

// A vertical or horizontal layout on `widget` without margins, `spacing` apart.
QVBoxLayout *column(QWidget *widget, int spacing);
QHBoxLayout *row(QWidget *widget, int spacing);
// A new widget holding a row of `spacing`, and that row.
std::pair<QWidget *, QHBoxLayout *> rowWidget(int spacing, QWidget *parent = nullptr);

// A plain-text label in the headline style, ink.
QLabel *headlineLabel(const QString &text, QWidget *parent = nullptr);
// A wrapped plain-text note in the caption style, muted.
QLabel *note(const QString &text, QWidget *parent = nullptr);
// A one-point line in the line colour (at `opacity`).
QWidget *divider(QWidget *parent = nullptr, qreal opacity = 1);
// A card's header: a title in the headline style over a subtitle note, 4 apart.
QWidget *cardHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
// The symbol `symbol` at the size that goes with `points` text, in `color`, then `label`,
// `spacing` apart.
QWidget *symbolLabel(const QString &symbol, const QColor &color, QLabel *label, qreal points, int spacing = 6,
                     QWidget *parent = nullptr);

} // namespace SettingsLayout
