/*
 * Stacks the heading and the given cards in list order, choosing the line under the title by
 * whether there are cards; the trailing stretch keeps them together at the top.
 */
#include "App/EventStandIns.h"

#include "DesignSystem/StudioDesignSurfaces.h"

#include <QVBoxLayout>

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
