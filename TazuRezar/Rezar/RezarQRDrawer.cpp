/*
 * Offers the guest a QR code and a link for fetching photos, or a card that explains why there is
 * none. content() works out from the model which of the two applies, and refresh() shows that
 * block and hides the other. The pickers write the chosen tab and network to model.doneDrawers(),
 * whose signals, like those of the session and the store, lead back to refresh(). m_link holds the
 * link now on show: refresh() compares against it before replacing the code image, and the copy
 * button reads it when clicked.
 */
#include "Rezar/RezarQRDrawer.h"

#include "Rezar/RezarDoneChrome.h"
#include "GuestFlow/RezarDoneLinks.h"
#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "SharingViews/LocalSharingViews.h"
#include "Store/RezarStore.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {


// The code on white, padded 14 points, rounded 20, outlined, over a soft shadow.
class CodeView : public QWidget {
public:
    // Used both for the card's size and for the offset of the image in it; the two must agree for
    // the code to sit centred.
    static constexpr int padding = 14;
    // Room for the soft shadow (its faint outer rim is left out, to keep the captions close).
    static QMargins reach() { return QMargins(16, 12, 16, 20); }
    explicit CodeView(QWidget *parent) : QWidget(parent)
    {
        // For a code side of 200 the card is 228, and the shadow margins add 32 in each direction,
        // giving a widget of 260 by 260.
        const int side = RezarQRDrawer::codeSide + 2 * padding;
        setFixedSize(QSize(side, side).grownBy(reach()));
        setAccessibleName(QStringLiteral("Mã QR"));
    }
    // Expects an image already scaled to codeSide, because painting does not resize it.
    void setCode(QImage code)
    {
        m_code = std::move(code);
        update();
    }
    const QImage &code() const { return m_code; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Takes off the same margins the constructor added, which gives back the card's rectangle
        // inside the shadow room.
        const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(reach()));
        // The shadow goes down first, so that the white card covers its inner part.
        m_shadow.paint(p, card, [](const QRectF &r) { return StudioPaint::continuousRect(r, 20); });
        p.fillPath(StudioPaint::continuousRect(card, 20), Qt::white);
        StudioPaint::strokeInside(p, card, 20, Theme::line(), 1.5);
        // Already stretched without smoothing: drawn pixel for pixel.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QPointF(card.left() + padding, card.top() + padding), m_code);
    }

private:
    QImage m_code;
    // The alpha is cut to a whole number: 0.08 * 255 = 20.4 becomes 20.
    RezarPaint::ShadowCache m_shadow{QColor(0, 0, 0, int(0.08 * 255)), 10, QPointF(0, 4)};
};

// The link on one line, shortened in its middle, on a light grey rounded field.
class LinkText : public QWidget {
public:
    explicit LinkText(QWidget *parent) : QWidget(parent)
    {
        m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        m_font.setPointSizeF(11);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The 16 extra points match the 8 that painting trims at the top and at the bottom.
        setFixedHeight(int(std::ceil(QFontMetricsF(m_font).height())) + 16);
    }
    void setLink(const QString &link)
    {
        m_link = link;
        // The drawn text may lose its middle, so the tooltip carries the whole link.
        setToolTip(link);
        update();
    }
    QSize sizeHint() const override { return QSize(120, height()); }
    // The small minimum lets a long link be shortened rather than force the drawer wider.
    QSize minimumSizeHint() const override { return QSize(40, height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(StudioPaint::continuousRect(QRectF(rect()), 10), Theme::withOpacity(rezarSystemGrey(), 0.08));
        RezarPaint::text(p, QRectF(rect()).adjusted(10, 8, -10, -8), m_link, m_font, Theme::muted(),
                         Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
    }

private:
    QFont m_font;
    QString m_link;
};

QLabel *centred(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = StudioText::label(text, font, color, true, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

// Has two ways out: with a link, code and captions, or with a card. Exactly one of link and card
// is set in the result, and refresh() relies on that to show one block at a time.
RezarQRDrawer::Content RezarQRDrawer::content(const RezarViewModel &model)
{
    const RezarEvent &event = model.event();
    const EventSettings &settings = event.settings;
    Content content;
    content.receivePicker = settings.cloudEnabled;
    // A choice of network is offered only on the first tab, and only when both ways are enabled
    // for the event.
    content.connectionPicker = model.doneDrawers().qrTab() == 0 && settings.localSharingEnabled && settings.cloudEnabled;
    // The Wi-Fi name is filled in before it is known whether a link exists, so the instructions
    // can also stand above the unavailable card.
    const bool wifi = RezarDoneLinks::currentQRUsesLocal(model);
    if (wifi)
        content.wifiName = settings.localWiFiName;
    const std::optional<QString> link = RezarDoneLinks::currentQRLink(model);
    const QImage code = link ? Imaging::qr(*link) : QImage();
    // A link whose code came out null falls through to the card, so a link is never shown without
    // its code.
    if (link && !code.isNull()) {
        content.link = link;
        content.code = code;
        // The local network takes precedence over the tab: the album title needs both a non-local
        // code and a tab other than 0.
        content.title = !wifi && model.doneDrawers().qrTab() != 0 ? QStringLiteral("Quét mở Album sự kiện")
                                                    : QStringLiteral("Quét tải ảnh lượt chụp này");
        if (wifi)
            content.subtitle = QStringLiteral("Mở ảnh trên điện thoại, nhấn giữ rồi chọn Lưu vào Ảnh. Link dùng khi bạn "
                                              "còn ở cùng mạng Wi-Fi.\n");
        else if (model.doneDrawers().qrTab() != 0)
            content.subtitle = QStringLiteral("Xem và tải toàn bộ ảnh của sự kiện \"") + event.name + QStringLiteral("\".");
        else
            content.subtitle = QStringLiteral("Mở camera điện thoại quét mã để tải toàn bộ ảnh và clip sắc nét về máy.");
        // Leaving here keeps the card empty whenever there is a code.
        return content;
    }
    const std::optional<QUuid> uploadingID = model.store().uploadingSessionID();
    // True only if the session being uploaded is the one on show and the first tab is chosen.
    // Another guest's upload, a missing result or the album tab all make it false.
    const bool uploading =
        uploadingID && model.session().result() && *uploadingID == model.session().result()->id && model.doneDrawers().qrTab() == 0;
    // A clip on the cloud gallery service never gets a link of its own: nothing is waiting.
    const bool noCloudLink = model.doneDrawers().qrTab() == 0 && model.session().result()
                             && !RezarStore::cloudCanShare(*model.session().result(), settings);
    Card card;
    card.icon = uploading ? QStringLiteral("arrow.triangle.2.circlepath") : QStringLiteral("qrcode.viewfinder");
    // The order of the branches sets which reason wins. Wi-Fi comes first, even during an upload.
    // The clip without a cloud link must come before the general cloud case, whose text promises
    // that the upload will be tried again.
    if (wifi) {
        card.title = QStringLiteral("Chưa sẵn sàng nhận ảnh qua Wi-Fi");
        card.titleColor = QColor(0, 0, 0, int(0.85 * 255));
        card.detail = model.sharing().localSharingStatus() + QStringLiteral(" Nhờ nhân viên kiểm tra kết nối của booth.");
    } else if (!uploading && settings.cloudEnabled && noCloudLink) {
        card.title = QStringLiteral("Clip này không có mã QR tải về");
        card.titleColor = Theme::ink();
        // Wi-Fi is suggested only if the event has local sharing enabled; otherwise the guest is
        // sent to the staff.
        card.detail = settings.localSharingEnabled
                          ? QStringLiteral("Clip của bạn đã được lưu tại booth. Chọn Wi-Fi tại booth để lấy clip ngay, "
                                           "hoặc nhờ nhân viên gửi file.")
                          : QStringLiteral("Clip của bạn đã được lưu tại booth. Nhờ nhân viên gửi file nếu bạn cần bản mềm.");
    } else if (!uploading && settings.cloudEnabled) {
        // Also reached on the album tab and when there is no result, since both leave uploading
        // and noCloudLink false.
        card.title = QStringLiteral("Chưa tải ảnh lên được");
        card.titleColor = Theme::accent();
        card.detail = QStringLiteral("Ảnh đã lưu an toàn và đang chờ tải lên. App tự thử lại khi kết nối trở lại. Nếu "
                                     "booth bật nhận ảnh qua Wi-Fi, chọn Wi-Fi tại booth để lấy ảnh ngay.");
    } else if (!uploading) {
        // Left for events with the cloud turned off, when neither Wi-Fi nor an upload applies.
        card.title = QStringLiteral("Sự kiện này không phát ảnh qua mã QR");
        card.titleColor = Theme::ink();
        card.detail = QStringLiteral("Ảnh của bạn đã được lưu và in tại chỗ. Nhờ nhân viên gửi file nếu bạn cần bản mềm.");
    } else {
        card.title = QStringLiteral("Đang tải ảnh lên…");
        card.titleColor = Theme::ink();
        card.detail = QStringLiteral("Mã QR hiện ra ngay khi ảnh lên xong. Bạn đợi vài giây nhé.");
        // The upload in progress is the one case that shows a spinner.
        card.spinner = true;
    }
    content.card = card;
    return content;
}

// A null code gives a null image.
QImage RezarQRDrawer::codeImage(const QImage &code, int side)
{
    if (code.isNull())
        return {};
    // Fast transformation picks the nearest source pixel, so module edges stay hard instead of
    // blurring to grey. The result is exactly side by side even when the division leaves a rest:
    // 29 modules on 200 pixels come out 6 or 7 pixels wide.
    return code.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Builds both the code block and the card, whichever applies at first; the refresh() at the end
// fills them and hides what is not needed.
RezarQRDrawer::RezarQRDrawer(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    m_receiveRow = new QWidget(this);
    auto *receiveInset = new QHBoxLayout(m_receiveRow);
    receiveInset->setContentsMargins(4, 0, 4, 0);
    // The segment values 0 and 1 are the tab numbers that content() tests, so they have to change
    // together.
    m_receive = new StudioSegmentedPicker(
        QStringLiteral("Chế độ nhận ảnh"),
        {StudioSegment::of(0, QStringLiteral("Ảnh lượt này")), StudioSegment::of(1, QStringLiteral("Album cả sự kiện"))},
        QVariant::fromValue(model.doneDrawers().qrTab()), m_receiveRow);
    m_receive->setEqualWidths(true);
    receiveInset->addWidget(m_receive);
    connect(m_receive, &StudioSegmentedPicker::selectionChanged, this,
            [this](const QVariant &value) { m_model.doneDrawers().chooseQrTab(value.toInt()); });
    column->addWidget(m_receiveRow);

    // The segment values are the answer to "uses the internet": false for Wi-Fi, true for
    // Internet. The handler can therefore pass the value straight on.
    m_connection = new StudioSegmentedPicker(QStringLiteral("Kết nối nhận ảnh"),
                                             {StudioSegment::of(false, QStringLiteral("Wi-Fi tại booth")),
                                              StudioSegment::of(true, QStringLiteral("Internet"))},
                                             QVariant::fromValue(model.doneDrawers().qrUsesInternet()), this);
    m_connection->setEqualWidths(true);
    connect(m_connection, &StudioSegmentedPicker::selectionChanged, this,
            [this](const QVariant &value) { m_model.doneDrawers().chooseQrNetwork(value.toBool()); });
    column->addWidget(m_connection);

    m_instructions = new LocalDownloadInstructions(QString(), this);
    column->addWidget(m_instructions);

    // The code block: code, captions, link row.
    m_codeBlock = new QWidget(this);
    auto *block = new QVBoxLayout(m_codeBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(18);
    m_code = new CodeView(m_codeBlock);
    block->addWidget(m_code, 0, Qt::AlignHCenter);
    auto *captions = new QVBoxLayout;
    captions->setSpacing(6);
    m_title = centred(QString(), StudioFont::system(18, QFont::Bold), Theme::ink(), m_codeBlock);
    m_subtitle = centred(QString(), StudioFont::system(13), Theme::muted(), m_codeBlock);
    captions->addWidget(m_title);
    captions->addWidget(m_subtitle);
    block->addLayout(captions);
    auto *linkRow = new QHBoxLayout;
    linkRow->setSpacing(8);
    m_linkText = new LinkText(m_codeBlock);
    linkRow->addWidget(m_linkText, 1);
    m_copy = RezarPaint::button(
        m_codeBlock,
        [](QPainter &p, const QRectF &r) {
            p.fillPath(StudioPaint::continuousRect(r, 8), Theme::withOpacity(rezarSystemGrey(), 0.10));
            StudioSymbols::paint(p, r, u"doc.on.doc", Theme::ink(), StudioSymbols::pixelSizeForText(13));
        },
        [this] {
            // The handler looks up m_link at the time of the click, so it copies the link of the
            // latest refresh and does nothing when there is none.
            if (!m_link)
                return;
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(*m_link);
        },
        QStringLiteral("Sao chép liên kết"));
    m_copy->setFixedSize(32, 32);
    m_copy->setToolTip(QStringLiteral("Sao chép liên kết"));
    linkRow->addWidget(m_copy, 0, Qt::AlignVCenter);
    block->addLayout(linkRow);
    column->addWidget(m_codeBlock);

    // The unavailable card.
    m_card = new RezarTintedBox(Theme::withOpacity(rezarSystemGrey(), 0.05), 18, this);
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(18, 26, 18, 26);
    cardColumn->setSpacing(14);
    m_cardIcon = new QLabel(m_card);
    // The icon is a glyph drawn as label text in the symbol font, so it must not be taken for rich
    // text.
    m_cardIcon->setTextFormat(Qt::PlainText);
    m_cardIcon->setFont(StudioSymbols::font(StudioSymbols::pixelSizeForText(46)));
    StudioText::setColor(m_cardIcon, Theme::withOpacity(Theme::muted(), 0.6));
    m_cardIcon->setAlignment(Qt::AlignCenter);
    m_cardTitle = centred(QString(), StudioFont::system(17, QFont::Bold), Theme::ink(), m_card);
    m_cardDetail = centred(QString(), StudioFont::system(13), Theme::muted(), m_card);
    m_cardSpinner = new RezarSpinner(20, Theme::muted(), m_card);
    cardColumn->addWidget(m_cardIcon);
    cardColumn->addWidget(m_cardTitle);
    cardColumn->addWidget(m_cardDetail);
    cardColumn->addWidget(m_cardSpinner, 0, Qt::AlignHCenter);
    column->addWidget(m_card);

    // As these loops deduce one type for the signal, each list can hold only signals of the same
    // class and signature.
    for (auto signal : {&RezarDoneDrawers::qrTabChanged, &RezarDoneDrawers::qrUsesInternetChanged})
        connect(&model.doneDrawers(), signal, this, &RezarQRDrawer::refresh);
    connect(&model.session(), &RezarGuestSession::resultChanged, this, &RezarQRDrawer::refresh);
    RezarStore *store = &model.store();
    // content() reads the store directly, for example the id of the uploading session, so changes
    // there have to trigger a new snapshot.
    for (auto signal : {&RezarStore::libraryChanged, &RezarStore::uploadingSessionIDChanged,
                        &RezarStore::localSharingPortChanged, &RezarStore::localSharingErrorChanged})
        connect(store, signal, this, &RezarQRDrawer::refresh);
    refresh();
}

// Returns the scaled image last set. refresh() does not clear it when the code block is hidden, so
// check the block's visibility before relying on it.
QImage RezarQRDrawer::shownCode() const { return static_cast<CodeView *>(m_code)->code(); }

// Safe to run repeatedly: it rebuilds the snapshot and applies all of it, except that the code
// image is replaced only for a new link.
void RezarQRDrawer::refresh()
{
    const Content c = content(m_model);
    m_receiveRow->setVisible(c.receivePicker);
    // The selection is taken from the model again, so the picker follows a tab that was changed
    // elsewhere.
    m_receive->setSelection(QVariant::fromValue(m_model.doneDrawers().qrTab()));
    m_connection->setVisible(c.connectionPicker);
    m_connection->setSelection(QVariant::fromValue(m_model.doneDrawers().qrUsesInternet()));
    m_instructions->setVisible(c.wifiName.has_value());
    if (c.wifiName)
        m_instructions->setWifiName(*c.wifiName);

    m_codeBlock->setVisible(c.link.has_value());
    if (c.link) {
        // Scaling is skipped while the link stays the same. On the first run m_link is empty, so
        // the first link always sets the image.
        if (c.link != m_link)
            static_cast<CodeView *>(m_code)->setCode(codeImage(c.code, codeSide));
        m_title->setText(c.title);
        m_subtitle->setText(c.subtitle);
        static_cast<LinkText *>(m_linkText)->setLink(*c.link);
    }
    // Has to follow the comparison above: assigned earlier, the links would always match and the
    // code would never be set. An empty link is stored too, which leaves the copy button nothing
    // to copy.
    m_link = c.link;

    m_card->setVisible(c.card.has_value());
    // The texts are written only when there is a card; a hidden card keeps its old ones until the
    // next.
    if (c.card) {
        m_cardIcon->setText(StudioSymbols::glyph(c.card->icon));
        m_cardTitle->setText(c.card->title);
        StudioText::setColor(m_cardTitle, c.card->titleColor);
        m_cardDetail->setText(c.card->detail);
        m_cardSpinner->setVisible(c.card->spinner);
    }
}
