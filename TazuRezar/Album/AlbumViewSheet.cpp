/*
 * Draws the panel shared by the sheets, hosts a sheet in a dialog, and supplies text styles and a
 * spinner. presentSheet() puts the sheet in the dialog's layout, which makes the dialog its owner;
 * closeRequested then rejects the dialog, which deletes itself and the sheet with it. The
 * spinner's timer runs from its show event to its hide event and turns the arc.
 */
#include "Album/AlbumViewSheet.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QDialog>
#include <QPainter>
#include <QVBoxLayout>
#include <QPainterPath>

AlbumSheet::AlbumSheet(int width, QWidget *parent) : QWidget(parent)
{
    setFixedWidth(width);
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void AlbumSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(StudioPaint::continuousRect(QRectF(rect()), radius), Theme::background());
}

QDialog *presentSheet(AlbumSheet *sheet, QWidget *over)
{
    auto *dialog = new QDialog(over ? over->window() : nullptr, Qt::Sheet);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog keeps to its layout's size hint, so it follows a sheet that grows or shrinks.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(sheet);
    QObject::connect(sheet, &AlbumSheet::closeRequested, dialog, &QDialog::reject);
    dialog->show();
    return dialog;
}

namespace AlbumFont {
QFont title2() { return StudioFont::system(17, QFont::Bold); }
QFont caption() { return StudioFont::system(11); }
QFont body() { return StudioFont::system(13); }
} // namespace AlbumFont

AlbumSpinner::AlbumSpinner(QWidget *parent) : QWidget(parent) { setFixedSize(sizeHint()); }

void AlbumSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(Theme::line(), 2.5));
    p.drawEllipse(box);
    p.setPen(QPen(Theme::muted(), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree anticlockwise, so the minus sign turns the arc clockwise:
    // at m_angle 30 it starts at -480 and spans 1600, which is 100 degrees.
    p.drawArc(box, -m_angle * 16, 100 * 16);
}

void AlbumSpinner::timerEvent(QTimerEvent *)
{
    m_angle = (m_angle + 30) % 360;
    update();
}

void AlbumSpinner::showEvent(QShowEvent *)
{
    if (!m_timer)
        m_timer = startTimer(80);
}

void AlbumSpinner::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}
