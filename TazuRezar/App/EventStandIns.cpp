#include "App/EventStandIns.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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

NewEventSheet::NewEventSheet(RezarStore *store, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tạo dự án mới"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(new SectionHeading(QStringLiteral("Tạo dự án mới")));
    auto *name = new QLineEdit;
    name->setPlaceholderText(QStringLiteral("Tên dự án"));
    StudioTextFieldStyle::apply(name);
    layout->addWidget(name);
    auto *create = new StyledButton(PrimaryStyle{}, QStringLiteral("Tạo dự án"));
    create->setEnabled(false);
    layout->addWidget(create, 0, Qt::AlignRight);
    connect(name, &QLineEdit::textChanged, create, [create](const QString &text) { create->setEnabled(!text.trimmed().isEmpty()); });
    const auto confirm = [this, store, name] {
        const QString text = name->text().trimmed();
        if (text.isEmpty())
            return;
        store->newEvent(text, QString(), Timestamp::now(), QString(), QString(), QString(), true);
        accept();
    };
    connect(create, &QAbstractButton::clicked, this, confirm);
    connect(name, &QLineEdit::returnPressed, this, confirm);
}

WebProjectPickerSheet::WebProjectPickerSheet(RezarStore *store, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Chọn dự án trên web"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(new SectionHeading(QStringLiteral("Chọn dự án trên web")));
    auto *list = new QListWidget;
    const QList<RezarStore::KnownNuvoEvent> albums = store->nuvoAlbums();
    for (const RezarStore::KnownNuvoEvent &album : albums)
        list->addItem(album.name.isEmpty() ? album.slug : album.name);
    layout->addWidget(list);
    if (albums.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("Tài khoản chưa có album nào. Tạo album trên web rồi đồng bộ lại."));
        empty->setTextFormat(Qt::PlainText);
        empty->setWordWrap(true);
        layout->addWidget(empty);
    }
    connect(list, &QListWidget::itemActivated, this, [this, store, list, albums](QListWidgetItem *item) {
        const int row = list->row(item);
        if (row >= 0 && row < albums.size())
            store->linkNuvoAlbum(albums[row], true);
        accept();
    });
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
