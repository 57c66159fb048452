#include "App/EventStandIns.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

MediaThumbnail::MediaThumbnail(const SessionRecord &record, QWidget *parent) : QWidget(parent), m_record(record)
{
    setMinimumHeight(155);
}

void MediaThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::background());
    painter.drawRoundedRect(QRectF(rect()), 13, 13);
    const QRectF middle(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40);
    StudioSymbols::paint(painter, middle, m_record.mode.symbol(), Theme::muted(), 30);
    if (m_record.mode.recordsVideo())
        StudioSymbols::paint(painter, QRectF(width() - 34, height() - 34, 24, 24), u"play.fill", Theme::ink(), 18);
}

PagePlaceholder::PagePlaceholder(RezarStore::Page page, QList<QWidget *> built, QWidget *parent) : QWidget(parent), m_page(page)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(new SectionHeading(page.rawValue(), built.isEmpty() ? QStringLiteral("Trang này chưa có trong bản này.")
                                                                         : QStringLiteral("Các phần khác của trang này chưa có trong bản này.")));
    for (QWidget *card : built) layout->addWidget(card);
    layout->addStretch(1);
}
