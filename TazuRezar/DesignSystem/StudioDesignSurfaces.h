#pragma once
// The containers and labels of the operator workspace: Card, Pill, SectionHeading.

#include <QColor>
#include <QPointer>
#include <QWidget>

class OutsetLayer;
class QAbstractButton;
class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The white rounded panel that holds each block of a page: the content with 22 points of
// padding, a white fill of radius 20, a 1-point line border centred on the outline (half
// of it outside the card's rectangle) and a faint ink shadow (2.5 %, blur 12, 4 points
// down) drawn outside the card.
class Card : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 22;
    static constexpr qreal radius = 20;
    static constexpr qreal borderWidth = 1;

    explicit Card(QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_content;
    QPointer<OutsetLayer> m_shadow;
};

// A small status badge: a 6-point dot and a 12-point medium text in `color`, on the colour
// at 8 % in a capsule; one line, truncated when narrower than its text.
class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString &text, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QColor m_color;
};

// The title (28 bold, tracking -0.8, ink) and, when not empty, the subtitle (14 regular,
// muted) at the top of a page; takes the full offered width.
class SectionHeading : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeading(const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString &subtitle);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

// Labels of the screens: always plain text (never rich text: what they show may come from
// outside), in `font` and `color`, drawn in that colour also inside buttons.
// Plain layout pieces: margin-free columns and rows, and the one-point divider line.
namespace StudioLayout {
QVBoxLayout *column(QWidget *widget, int spacing);
QHBoxLayout *row(QWidget *widget, int spacing);
// A line in the line colour (at `opacity`), one point high.
QFrame *divider(QWidget *parent = nullptr, qreal opacity = 1);
} // namespace StudioLayout

namespace StudioText {
QLabel *label(const QString &text, const QFont &font, const QColor &color, bool wrap = true, QWidget *parent = nullptr);
// One symbol of the icon table at the size of `points` text.
QLabel *symbol(const QString &name, qreal points, const QColor &color, QWidget *parent = nullptr);
// Changes a label's colour.
void setColor(QLabel *label, const QColor &color);

// Texts typed by people (event, frame, preset and project names) on the controls that read
// "&" as the mark of a keyboard shortcut. A menu entry, an action or a platform push
// button takes `actionText`: every "&" doubled, so "Minh & Lan" shows as typed and marks
// no shortcut. A button that paints its own text takes `setButtonText`: the text is kept
// as it is (and painted so) and no shortcut is derived from an "&" in it.
QString actionText(const QString &text);
void setButtonText(QAbstractButton *button, const QString &text);
} // namespace StudioText
