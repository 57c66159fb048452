/*
 * Draws the local Wi-Fi download widgets: guest instructions, a settings card and a card with one
 * session's QR code. The two cards read everything from the store and the sharing coordinator and
 * run refresh on each library, port, error or address change. The settings card keeps its widgets
 * and only updates them, while the session card deletes its contents and builds them again. Both
 * ask localShareURL for the link and show localSharingStatus as the explanation of the current
 * state.
 */
#include "SharingViews/LocalSharingViews.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    return StudioText::label(text, StudioFont::system(11), Theme::muted(), true, parent);
}

// A symbol beside a text, in one row.
QWidget *labelRow(const QString &symbol, const QColor &symbolColor, QLabel *text, qreal textPoints, QWidget *parent,
                  QLabel **symbolOut = nullptr)
{
    // The row becomes the parent of the given label, whatever parent it was made with, so hiding
    // or deleting the row takes the label along.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *icon = StudioText::symbol(symbol, textPoints, symbolColor, row);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    text->setParent(row);
    layout->addWidget(text, 1);
    // Lets a caller restyle the symbol later; the row still owns it, so the pointer is valid only
    // as long as the row.
    if (symbolOut)
        *symbolOut = icon;
    return row;
}

} // namespace

// ---- LocalDownloadInstructions

LocalDownloadInstructions::LocalDownloadInstructions(const QString &wifiName, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    // The pointer is kept for setWifiName. labelRow moves the label into its row, but that row is
    // a child of this widget, so the label lives as long as the widget does.
    m_headline = StudioText::label(headlineFor(wifiName), StudioFont::system(15, QFont::DemiBold), Theme::ink(), true, this);
    layout->addWidget(labelRow(QStringLiteral("wifi"), Theme::green(), m_headline, 15, this));
    layout->addWidget(StudioText::label(QStringLiteral("Quét mã, mở ảnh rồi nhấn giữ → Lưu vào Ảnh trên iPhone. Giữ Wi-Fi kết nối "
                                                "đến khi lưu xong."), StudioFont::system(13), Theme::muted(), true, this));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString LocalDownloadInstructions::headlineFor(const QString &wifiName)
{
    // Only the test ignores blanks: "  " gives the general text, while a real name is shown
    // exactly as entered.
    if (wifiName.trimmed().isEmpty())
        return QStringLiteral("Kết nối cùng Wi-Fi với booth");
    return QStringLiteral("Kết nối Wi-Fi: ") + wifiName;
}

void LocalDownloadInstructions::setWifiName(const QString &wifiName)
{
    m_headline->setText(headlineFor(wifiName));
}

QString LocalDownloadInstructions::headline() const
{
    return m_headline->text();
}

void LocalDownloadInstructions::paintEvent(QPaintEvent *)
{
    // The tinted panel is painted here, below the child labels. At 8 percent opacity whatever lies
    // behind the widget shows through, and antialiasing keeps the round corners smooth.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path, Theme::withOpacity(Theme::green(), 0.08));
}

// ---- LocalSharingSettingsCard

LocalSharingSettingsCard::LocalSharingSettingsCard(RezarStore *store, SharingCoordinator *sharing, QWidget *parent)
    : QWidget(parent), m_store(store), m_sharing(sharing)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(labelRow(QStringLiteral("wifi"), Theme::green(),
                               StudioText::label(QStringLiteral("Nhận ảnh qua Wi-Fi"), StudioFont::system(13, QFont::DemiBold), Theme::ink(), true, this),
                               13, this));
    // One store and signal pair handed to all three bound editors, which ties them to the same
    // libraryChanged that drives refresh.
    const StudioRefresh edited{store, &RezarStore::libraryChanged};
    m_enabled = new StudioBoundCheckBox(QStringLiteral("Cho khách tải ảnh qua mạng nội bộ"),
                                        store->setting(&EventSettings::localSharingEnabled), edited, this);
    m_enabled->setFont(StudioFont::system(13));
    layout->addWidget(m_enabled);
    layout->addWidget(caption(QStringLiteral("Điện thoại và máy kết nối cùng mạng Wi-Fi. Khách quét QR của lượt mình để "
                                             "tải ảnh, GIF hoặc video trực tiếp, kể cả khi mất Internet."),
                              this));
    // This hint and m_onPart exclude each other: refresh shows one of them according to
    // localSharingEnabled.
    m_offHint = labelRow(QStringLiteral("wifi.slash"), Theme::muted(),
                         caption(QStringLiteral("Chưa bật nhận ảnh Wi-Fi. Bật công tắc để mở trang nhận ảnh và tạo QR cho "
                                                "khách."),
                                 this),
                         11, this);
    layout->addWidget(m_offHint);

    // Everything that matters only with sharing turned on sits in one container, so a single
    // setVisible hides it all and the layout closes the gap.
    m_onPart = new QWidget(this);
    auto *on = new QVBoxLayout(m_onPart);
    on->setContentsMargins(0, 0, 0, 0);
    on->setSpacing(16);
    m_wifiName = new StudioBoundTextField(store->setting(&EventSettings::localWiFiName), edited, m_onPart);
    m_wifiName->setPlaceholderText(QStringLiteral("Tên Wi-Fi để hướng dẫn khách"));
    m_wifiName->setAccessibleName(QStringLiteral("Tên Wi-Fi nhận ảnh"));
    on->addWidget(m_wifiName);
    auto *pickerRow = new QWidget(m_onPart);
    auto *pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->addWidget(StudioText::label(QStringLiteral("Mạng dùng để nhận ảnh"), StudioFont::system(13), Theme::ink(), false, pickerRow));
    // Starts without options; the refresh at the end of the constructor fills in the interfaces
    // known by then.
    m_interface = new StudioPicker(store->setting(&EventSettings::localSharingInterface), edited, {}, pickerRow);
    m_interface->setAccessibleName(QStringLiteral("Mạng dùng để nhận ảnh"));
    pickerLayout->addWidget(m_interface, 1);
    on->addWidget(pickerRow);
    m_status = StudioText::label(QString(), StudioFont::system(11), Theme::muted(), true, m_onPart);
    // The symbol label is handed back through the last argument, because refresh changes its glyph
    // and colour along with the status text.
    on->addWidget(labelRow(QStringLiteral("wifi.exclamationmark"), Theme::muted(), m_status, 11, m_onPart, &m_statusSymbol));
    on->addWidget(caption(QStringLiteral("Giữ app mở và máy không ngủ trong lúc khách tải ảnh. QR Wi-Fi chỉ dùng tại booth; "
                                         "QR Internet vẫn dùng riêng sau khi ảnh lên cloud."),
                          m_onPart));
    on->addWidget(caption(QStringLiteral("QR Wi-Fi hiện trên màn hình khách. Khi bật cách nhận này, bản in không chờ cloud "
                                         "để chèn QR Internet."),
                          m_onPart));
    m_preview = new StyledButton(SecondaryStyle{}, QStringLiteral("Xem thử trang nhận ảnh mới nhất"), m_onPart);
    on->addWidget(m_preview, 0, Qt::AlignLeft);
    on->addWidget(caption(QStringLiteral("Nếu điện thoại không mở được ảnh: kiểm tra cùng mạng, cho phép TAZU REZAR qua "
                                         "tường lửa, và dùng Wi-Fi cho phép các thiết bị kết nối với nhau."),
                          m_onPart));
    layout->addWidget(m_onPart);
    layout->addStretch(1);   // the items stay together at the top of a taller card

    // The conditions are tested again at the click, since the store, the sessions or the link can
    // have changed since the button was shown. openURL is a replaceable function and is called
    // only when one is set.
    QObject::connect(m_preview, &QAbstractButton::clicked, this, [this] {
        if (!m_store || !m_sharing || m_store->sessions().isEmpty())
            return;
        const auto link = m_sharing->localShareURL(m_store->sessions().first());
        if (link && m_store->services().openURL)
            m_store->services().openURL(QUrl(*link));
    });
    // The signals share one member pointer type, so a plain list can hold them. Each can change
    // the status or the link, and each leads to the same full refresh.
    for (auto signal : {&RezarStore::libraryChanged, &RezarStore::localSharingPortChanged,
                        &RezarStore::localSharingErrorChanged})
        QObject::connect(store, signal, this, &LocalSharingSettingsCard::refresh);
    QObject::connect(sharing, &SharingCoordinator::localNetworkAddressesChanged, this, &LocalSharingSettingsCard::refresh);
    // The connections report only later changes, so the first state has to be loaded here.
    refresh();
}

QString LocalSharingSettingsCard::statusText() const
{
    return m_status->text();
}

QColor LocalSharingSettingsCard::statusColor() const
{
    // Reads back the colour that refresh put into the palette, so it answers with what is really
    // shown.
    return m_statusSymbol->palette().color(QPalette::WindowText);
}

QStringList LocalSharingSettingsCard::visibleTexts() const
{
    QStringList texts;
    for (const QLabel *label : findChildren<QLabel *>()) {
        // isVisibleTo ignores whether the card itself is on screen, so texts are also found before
        // it is shown, while those in a hidden part are left out. Labels in the symbol font hold
        // glyphs and not readable text, hence the font test.
        if (label->isVisibleTo(this) && label->textFormat() == Qt::PlainText && label->font().family() != StudioSymbols::font(10).family())
            texts.append(label->text());
    }
    return texts;
}

// Brings every part that depends on outside state up to date without creating widgets, so the text
// field and the picker survive while they are being edited.
void LocalSharingSettingsCard::refresh()
{
    if (!m_store || !m_sharing)
        return;
    const EventSettings &settings = m_store->currentEvent().settings;
    m_offHint->setVisible(!settings.localSharingEnabled);
    m_onPart->setVisible(settings.localSharingEnabled);

    // The automatic choice has an empty string as its value and is added first, so it stays on top
    // whatever the interfaces are called.
    QList<StudioSegment> interfaces{StudioSegment::of(QString(), QStringLiteral("Tự động chọn"))};
    QStringList names;
    for (const LocalNetworkAddress &a : m_sharing->localNetworkAddresses()) {
        // An interface can have several addresses but gets one entry. The addresses (en0, A),
        // (en0, B), (en1, C) give the names en0 and en1.
        if (!names.contains(a.interface))
            names.append(a.interface);
    }
    // Sorted so that the order of the entries does not depend on the order in which the addresses
    // were reported.
    names.sort();
    for (const QString &name : std::as_const(names)) {
        QString address;
        for (const LocalNetworkAddress &a : m_sharing->localNetworkAddresses()) {
            if (a.interface == name) {
                // The first address reported for the interface stands for it, so en0 with A and B
                // is listed as "en0 · A".
                address = a.address;
                break;
            }
        }
        interfaces.append(StudioSegment::of(name, name + QStringLiteral(" · ") + address));
    }
    // A chosen interface that has gone keeps its value; the picker then shows no choice.
    m_interface->setOptions(interfaces);

    // The check mark only when guests can reach the gallery: an open port without an
    // address for the links is still a warning.
    const bool ready = m_sharing->localSharingReady();
    m_status->setText(m_sharing->localSharingStatus());
    m_statusSymbolName = ready ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("wifi.exclamationmark");
    m_statusSymbol->setText(StudioSymbols::glyph(m_statusSymbolName));
    // The palette is copied, changed and set back, because a widget's palette cannot be edited in
    // place. The text gets the same one, which keeps symbol and status in one colour.
    QPalette palette = m_statusSymbol->palette();
    palette.setColor(QPalette::WindowText, ready ? Theme::green() : Theme::muted());
    m_statusSymbol->setPalette(palette);
    m_status->setPalette(palette);

    const QList<SessionRecord> sessions = m_store->sessions();
    // The same condition as in the click handler: the button is offered only when the first
    // session has a link to open.
    m_preview->setVisible(!sessions.isEmpty() && m_sharing->localShareURL(sessions.first()).has_value());
}

// ---- LocalSessionShareCard

LocalSessionShareCard::LocalSessionShareCard(RezarStore *store, SharingCoordinator *sharing, SessionRecord record,
                                             QWidget *parent)
    : QWidget(parent), m_store(store), m_sharing(sharing), m_record(std::move(record))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    for (auto signal : {&RezarStore::libraryChanged, &RezarStore::localSharingPortChanged,
                        &RezarStore::localSharingErrorChanged})
        QObject::connect(store, signal, this, &LocalSessionShareCard::refresh);
    QObject::connect(sharing, &SharingCoordinator::localNetworkAddressesChanged, this, &LocalSessionShareCard::refresh);
    // Builds the contents for the first time; until this call the layout is empty.
    refresh();
}

void LocalSessionShareCard::setRecord(SessionRecord record)
{
    // The card keeps its own copy of the record, so a later change to the session reaches the link
    // only through another setRecord.
    m_record = std::move(record);
    refresh();
}

// Rebuilds the card from nothing, so no widget of an earlier state can remain. It ends in one of
// three states: hidden, title with status text, or title with instructions, QR code and copy
// button.
void LocalSessionShareCard::refresh()
{
    // takeAt hands over the layout item but not the widget, which still belongs to the card, so
    // both are deleted. Removing only the item would leave the old widget on screen beneath the
    // new ones.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cleared before the early returns, so m_link is set only when the QR code for it is on
    // display.
    m_link.reset();
    if (!m_store || !m_sharing)
        return;
    const EventSettings &settings = m_store->currentEvent().settings;
    // The card hides itself completely when sharing is off, and comes back through the same call
    // once libraryChanged reports the switch.
    setVisible(settings.localSharingEnabled);
    if (!settings.localSharingEnabled)
        return;
    m_layout->addWidget(StudioText::label(QStringLiteral("Nhận ảnh qua Wi-Fi"), StudioFont::system(13, QFont::DemiBold), Theme::ink(), true, this));
    const std::optional<QString> link = m_sharing->localShareURL(m_record);
    const QImage code = link ? Imaging::qr(*link) : QImage();
    // A link whose code could not be made is treated like no link, and the status text takes the
    // place of the code.
    if (!link || code.isNull()) {
        m_layout->addWidget(StudioText::label(m_sharing->localSharingStatus(), StudioFont::system(11), Theme::muted(), true, this));
        return;
    }
    m_link = link;
    m_layout->addWidget(new LocalDownloadInstructions(settings.localWiFiName, this));
    // The code on white, 160 points with 10 of padding, sharp modules, rounded by 12.
    QImage framed(180, 180, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. Without this fill the corners outside the rounded square
    // would show leftover memory.
    framed.fill(Qt::transparent);
    {
        // The inner block ends the painter before framed is turned into a pixmap, so all drawing
        // is finished by then.
        QPainter painter(&framed);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 180, 180), 12, 12);
        painter.fillPath(clip, Qt::white);
        // Scaling the code to 160 with smoothing would blur the edges between dark and light
        // modules and make it harder to scan.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(10, 10, 160, 160), code);
    }
    auto *qr = new QLabel(this);
    qr->setPixmap(QPixmap::fromImage(framed));
    qr->setFixedSize(180, 180);
    qr->setAccessibleName(QStringLiteral("Mã QR Wi-Fi"));
    m_layout->addWidget(qr);
    auto *copy = new StyledButton(SecondaryStyle{}, QStringLiteral("Sao chép link Wi-Fi"), this);
    // The handler captures its own copy of the text, since link is local to this call and gone by
    // the time of a click.
    const QString text = *link;
    QObject::connect(copy, &QAbstractButton::clicked, this, [text] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    });
    m_layout->addWidget(copy, 0, Qt::AlignLeft);
}
