#pragma once
// The frame picker: the event's enabled frames as they will print, in a horizontal gallery
// of cards, with back, the technician's import (no camera, no simulation) and continue.
// The thumbnails are composed once each time the screen is built (and again when a large
// overlay decoded in the background arrives); a new selection only
// redraws the cards.

#include "Rezar/RezarView.h"

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

class QScrollArea;
class StyledButton;

class RezarFrameCard : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr qreal cardWidth = 24 + 270 + 24;
    static constexpr qreal cardHeight = 24 + 450 + 20 + 26 + 6 + 20 + 24;
    static constexpr int outset = 28;   // room for the shadow and the selected scale

    RezarFrameCard(RezarViewModel &model, FrameTemplate frame, QImage thumbnail, QWidget *parent = nullptr);
    const FrameTemplate &frame() const { return m_frame; }
    const QImage &thumbnail() const { return m_thumbnail; }
    void setThumbnail(QImage thumbnail);
    bool selected() const;
    // The card is drawn at this scale of its full size (short windows).
    void setScale(qreal scale);
    QSize sizeHint() const override;
    // In card coordinates: where the thumbnail is drawn, and the "ĐÃ CHỌN" badge of the
    // selected card (in the title row, off the picture).
    QRectF thumbnailRect() const;
    QRectF badgeRect() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const QImage &shadow(bool selected);

    RezarViewModel &m_model;
    FrameTemplate m_frame;
    QImage m_thumbnail;
    qreal m_scale = 1;
    QImage m_shadows[2];
};

class RezarFramesScreen : public QWidget {
    Q_OBJECT

public:
    RezarFramesScreen(RezarViewModel &model, std::function<bool()> connected, QWidget *parent = nullptr);
    const QList<RezarFrameCard *> &cards() const { return m_cards; }
    QWidget *importButton() const;
    StyledButton *continueButton() const { return m_continue; }
    void refresh();
    // The thumbnail of a frame as the picker shows it (composed at 0.4 of print size).
    static QImage thumbnail(const FrameTemplate &frame, const QString &eventName);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutItems();
    // The card's thumbnail, given again when a large overlay decoded in the background is in.
    void composeThumbnail(RezarFrameCard *card, const QString &eventName);

    RezarViewModel &m_model;
    std::function<bool()> m_connected;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QList<RezarFrameCard *> m_cards;
    StyledButton *m_back;
    StyledButton *m_import;
    StyledButton *m_continue;
};
