// The collapsible group: its painted header and the content it shows or hides.

#include "DesignSystem/StudioDesignDisclosure.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

namespace {

class DisclosureHeader : public QAbstractButton {
public:
    DisclosureHeader(const QString &title, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setFont(StudioFont::system(13, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(title);
    }
    void setOpen(bool open)
    {
        m_open = open;
        update();
    }
    QSize sizeHint() const override
    {
        const QSizeF label = StudioPaint::labelSize({text(), QStringLiteral("chevron.down")}, font());
        return QSize(int(std::ceil(label.width())) + 4, std::max(24, int(std::ceil(label.height())) + 6));
    }
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = isEnabled() ? Theme::ink() : Theme::muted();
        StudioPaint::paintLabel(p, QRectF(rect()),
                                {text(), m_open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right")},
                                font(), color, Qt::AlignLeft);
        if (hasFocus()) {
            p.setPen(QPen(Theme::action(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
    }

private:
    bool m_open = false;
};

} // namespace

StudioDisclosureGroup::StudioDisclosureGroup(const QString &title, QWidget *content, bool expanded, QWidget *parent)
    : QWidget(parent), m_title(title), m_content(content), m_expanded(expanded)
{
    auto *column = StudioLayout::column(this, 8);
    auto *header = new DisclosureHeader(title, this);
    m_header = header;
    column->addWidget(header);
    content->setParent(this);
    column->addWidget(content);
    header->setOpen(expanded);
    content->setVisible(expanded);
    connect(header, &QAbstractButton::clicked, this, [this] { Q_EMIT expandedChanged(!m_expanded); });
}

void StudioDisclosureGroup::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    static_cast<DisclosureHeader *>(m_header)->setOpen(expanded);
    m_content->setVisible(expanded);
}
