/*
 * Builds a sheet that offers an event's album address as a QR code, as text and through buttons
 * that copy, open or print it. The model holds the event and derives link, caption and code from
 * it; the sheet reads them once, during construction, so afterwards only the copy button changes.
 * A copy fills the clipboard and sets a flag whose change signal relabels that button. A sleeping
 * coroutine later clears the flag, and the same signal brings the first label back.
 */
#include "Album/AlbumViewMasterQR.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioFittedText.h"
#include "Imaging/Imaging.h"
#include "Store/RezarStore.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace {

QColor grey(qreal opacity) { return Theme::withOpacity(QColor(0x80, 0x80, 0x80), opacity); }

// A button without chrome of its own: a label on grey in a rounded rectangle (or a circle).
class ChipButton : public QAbstractButton {
public:
    ChipButton(ButtonLabel label, QFont font, QColor color, QSize padding, QWidget *parent)
        : QAbstractButton(parent), m_label(std::move(label)), m_font(std::move(font)), m_color(std::move(color)),
          m_padding(padding)
    {
        setCursor(Qt::PointingHandCursor);
        // A mouse click does not take the focus, so the ring drawn in paintEvent appears for
        // keyboard users and not after a press.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setLabel(ButtonLabel label, QColor color)
    {
        m_label = std::move(label);
        m_color = std::move(color);
        // The new label may be wider or narrower, and the fixed size policy ties the button to its
        // size hint. The layout must therefore ask for the hint again; a repaint alone would draw
        // the new text in the old box.
        updateGeometry();
        update();
    }
    const ButtonLabel &label() const { return m_label; }
    void setFixedSide(int side) { m_side = side; }
    void setCircle(bool circle) { m_circle = circle; }
    QSize sizeHint() const override
    {
        // A fixed side overrides label and padding; 0 means the size follows the label. For
        // example, a label of 50.2 by 14.5 with padding 10 by 8 gives 51 + 20 = 71 by 15 + 16 =
        // 31.
        if (m_side)
            return {m_side, m_side};
        const QSizeF inner = StudioPaint::labelSize(m_label, m_font);
        return QSize(qCeil(inner.width()) + 2 * m_padding.width(), qCeil(inner.height()) + 2 * m_padding.height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const QColor fill = grey(isDown() ? 0.22 : 0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        if (m_circle)
            p.drawEllipse(box);
        else
            p.drawPath(StudioPaint::continuousRect(box, 8));
        // The ring is inset by 1 because its 1.5 wide pen reaches 0.75 to either side of the path
        // and would otherwise be cut at the widget's edge. The radius drops from 8 to 7 with it,
        // which keeps the corners parallel.
        if (hasFocus()) {
            p.setPen(QPen(Theme::action(), 1.5));
            p.setBrush(Qt::NoBrush);
            if (m_circle)
                p.drawEllipse(box.adjusted(1, 1, -1, -1));
            else
                p.drawPath(StudioPaint::continuousRect(box.adjusted(1, 1, -1, -1), 7));
        }
        StudioPaint::paintLabel(p, box, m_label, m_font, m_color);
    }

private:
    ButtonLabel m_label;
    QFont m_font;
    QColor m_color;
    QSize m_padding;
    int m_side = 0;
    bool m_circle = false;
};

// The album address on one line, cut in the middle when it is too long.
class LinkBox : public QWidget {
public:
    LinkBox(QString text, QWidget *parent) : QWidget(parent), m_text(std::move(text))
    {
        m_font = QFont(Imaging::monospacedFontFamily());
        m_font.setPixelSize(11);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The tooltip and the accessible name carry the whole address, even while the painted text
        // is shortened.
        setToolTip(m_text);
        setAccessibleName(m_text);
    }
    QString text() const { return m_text; }
    // The 24 is the sum of the 12 pixel insets used in paintEvent, so the two must change
    // together. The text is cut anew at each paint and thus follows a resize.
    QString shownText() const { return QFontMetrics(m_font).elidedText(m_text, Qt::ElideMiddle, width() - 24); }
    QSize sizeHint() const override { return {120, QFontMetrics(m_font).height() + 16}; }
    // Lets a narrow row squeeze this box below its preferred 120, since its text can be shortened.
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(StudioPaint::continuousRect(QRectF(rect()), 8), grey(0.08));
        p.setFont(m_font);
        p.setPen(Theme::ink());
        p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }

private:
    QString m_text;
    QFont m_font;
};

// The code on white, 16 points of margin, rounded, outlined and lifted by a soft shadow.
class CodeView : public QWidget {
public:
    static constexpr int margin = 16;
    static constexpr int shadowRoom = 18;

    CodeView(QImage code, QWidget *parent) : QWidget(parent), m_code(std::move(code))
    {
        // The widget is larger than the visible card, by 2 * 16 of white margin and 2 * 18 of
        // shadow room, codeSide + 68 in all. Without that room the shadow would be clipped at the
        // widget's edge.
        const int side = MasterAlbumQRSheet::codeSide + 2 * margin + 2 * shadowRoom;
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal outer = MasterAlbumQRSheet::codeSide + 2 * margin;
        const QRectF card(shadowRoom, shadowRoom, outer, outer);
        const QPainterPath shape = StudioPaint::continuousRect(card, 20);
        StudioPaint::paintShadow(p, shape, QColor(0, 0, 0, int(0.08 * 255)), 14, QPointF(0, 4));
        p.fillPath(shape, Qt::white);
        // The modules stay sharp: scaled without smoothing to the device pixels, drawn 1:1.
        const qreal ratio = devicePixelRatioF();
        const int pixels = qRound(MasterAlbumQRSheet::codeSide * ratio);
        QImage scaled = m_code.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Marks the image as already being in device pixels. At a ratio of 1.5, a side of 200
        // would become 300 pixels; without this mark they would be drawn 300 units wide and
        // overrun the card.
        scaled.setDevicePixelRatio(ratio);
        p.save();
        p.setClipPath(shape);
        p.drawImage(card.topLeft() + QPointF(margin, margin), scaled);
        // The clip has to end before the outline is drawn: the pen is centred on the card's edge,
        // and its outer half would be cut away.
        p.restore();
        p.setPen(QPen(Theme::line(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

private:
    QImage m_code;
};

using StudioLayout::divider;

} // namespace

// ---- Model

MasterAlbumQRModel::MasterAlbumQRModel(RezarEvent event, Async::Sleeper &sleeper, QObject *parent)
    : QObject(parent), m_event(std::move(event)), m_sleeper(&sleeper)
{
}

MasterAlbumQRModel::~MasterAlbumQRModel() { m_alive.cancel(); }

QString MasterAlbumQRModel::link() const { return RezarStore::masterAlbumURL(m_event); }

QString MasterAlbumQRModel::caption() const
{
    // The day is taken in local time, so a moment at 18:30 UTC on 1 June reads as 2 June in a zone
    // at UTC+7.
    QString text = Imaging::longDate(m_event.date.toDateTime().toLocalTime().date());
    if (!m_event.location.isEmpty())
        text += QStringLiteral(" • ") + m_event.location;
    return text;
}

QImage MasterAlbumQRModel::code() const { return Imaging::qr(link()); }

void MasterAlbumQRModel::copyLink()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The clipboard takes ownership of this object, so it is not deleted here.
    auto *mime = new QMimeData;
    mime->setText(link());
    clipboard->setMimeData(mime);
    // The flag is set before the wait starts. The coroutine runs at once up to its first
    // suspension, and if the sleep ended without suspending, the reverse order would clear the
    // flag first and then leave it set.
    setCopied(true);
    resetCopied(this, m_sleeper, m_alive);
}

// Works from its arguments alone, because the model can be deleted during the sleep. The guarded
// pointer is then null and nothing is touched. The sleeper is a plain pointer and has to outlive
// the wait.
QCoro::Task<void> MasterAlbumQRModel::resetCopied(QPointer<MasterAlbumQRModel> model, Async::Sleeper *sleeper,
                                                  Async::CancellationToken token)
{
    co_await sleeper->sleep(copiedFor, token);
    if (model)
        model->setCopied(false);
}

void MasterAlbumQRModel::setCopied(bool copied)
{
    // Listeners hear of real changes only; a second copy while the flag is still set emits
    // nothing.
    if (m_copied == copied)
        return;
    m_copied = copied;
    Q_EMIT copiedChanged();
}

// ---- Sheet

MasterAlbumQRSheet::MasterAlbumQRSheet(RezarStore &store, RezarEvent event, QWidget *parent)
    : MasterAlbumQRSheet(store, std::move(event), Options{}, parent)
{
}

// The options must carry a sleeper, as it is dereferenced before the body runs. The event is moved
// into the model, so everything below reads it back from there and not from the parameter.
MasterAlbumQRSheet::MasterAlbumQRSheet(RezarStore &store, RezarEvent event, Options options, QWidget *parent)
    : AlbumSheet(sheetWidth, parent), m_store(store), m_model(std::move(event), *options.sleeper)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(22);

    // The sheet itself holds the focus when shown: no button shows a focus ring until the
    // operator tabs to it.
    setFocusPolicy(Qt::ClickFocus);

    // Header.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(StudioText::label(QStringLiteral("MÃ QR ALBUM TỔNG"), StudioFont::tracked(11, QFont::Bold, 1.4),
                                        Theme::muted(), false, this));
    titles->addWidget(new StudioFittedLabel(m_model.event().name, StudioFont::system(20, QFont::Bold), Theme::ink(), TextFit{2, 1}, this));
    titles->addWidget(StudioText::label(m_model.caption(), AlbumFont::caption(), Theme::muted(), true, this));
    header->addLayout(titles, 1);
    auto *closeSymbol = new ChipButton(ButtonLabel{{}, QStringLiteral("xmark"), 0}, StudioFont::system(13, QFont::Bold),
                                       Theme::muted(), {}, this);
    closeSymbol->setFixedSide(32);
    closeSymbol->setCircle(true);
    closeSymbol->setAccessibleName(QStringLiteral("Đóng"));
    m_closeSymbol = closeSymbol;
    header->addWidget(closeSymbol, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(divider(this));

    // Code block.
    auto *codeBlock = new QVBoxLayout;
    // 16 points below the code's card, whose shadow room already lies there.
    codeBlock->setSpacing(0);
    const QImage code = m_model.code();
    // Without a code the card is left out and m_codeView is not assigned here; the address below
    // can still be copied.
    if (!code.isNull()) {
        m_codeView = new CodeView(code, this);
        codeBlock->addWidget(m_codeView, 0, Qt::AlignHCenter);
    }
    QLabel *scan = StudioText::label(QStringLiteral("Quét mã để truy cập toàn bộ ảnh và video của sự kiện"),
                                     StudioFont::system(13, QFont::Medium), Theme::withOpacity(Theme::ink(), 0.85), true, this);
    scan->setAlignment(Qt::AlignHCenter);
    codeBlock->addWidget(scan);
    column->addLayout(codeBlock);

    // Link row.
    auto *linkRow = new QHBoxLayout;
    linkRow->setSpacing(8);
    linkRow->addWidget(new LinkBox(m_model.link(), this), 1);
    // Created without a label; refreshCopy fills it in at the end of the constructor.
    auto *copy = new ChipButton({}, StudioFont::system(12, QFont::DemiBold), Theme::ink(), QSize(10, 8), this);
    m_copy = copy;
    linkRow->addWidget(copy);
    // When the kiosk PIN is required, neither this button nor the print button further down is
    // created. m_open and m_standee are then not assigned here, which code that uses them has to
    // allow for.
    if (!options.kioskPINRequired) {
        auto *open = new ChipButton(ButtonLabel{{}, QStringLiteral("arrow.up.forward.app"), 0},
                                    StudioFont::system(13, QFont::Medium), Theme::ink(), {}, this);
        open->setFixedSide(32);
        open->setToolTip(QStringLiteral("Mở trên trình duyệt web"));
        open->setAccessibleName(QStringLiteral("Mở trên trình duyệt web"));
        m_open = open;
        linkRow->addWidget(open);
        connect(open, &QAbstractButton::clicked, this, [this] { m_store.openMasterAlbum(m_model.event()); });
    }
    column->addLayout(linkRow);
    column->addWidget(divider(this));

    // Buttons.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    if (!options.kioskPINRequired) {
        m_standee = new StyledButton(PrimaryStyle{StudioControlSize::regular, true},
                                     ButtonLabel{QStringLiteral("In Standee Đặt Bàn (10×15 cm)"), QStringLiteral("printer.fill"), 8},
                                     this);
        buttons->addWidget(m_standee, 1);
        connect(m_standee, &QAbstractButton::clicked, this, [this] { m_store.printMasterStandee(m_model.event()); });
    } else {
        // Fills the place of the print button, so that the close button stays at the end of the
        // row.
        buttons->addStretch(1);
    }
    m_close = new StyledButton(SecondaryStyle{}, QStringLiteral("Đóng"), this);
    buttons->addWidget(m_close);
    column->addLayout(buttons);

    connect(copy, &QAbstractButton::clicked, &m_model, &MasterAlbumQRModel::copyLink);
    connect(&m_model, &MasterAlbumQRModel::copiedChanged, this, &MasterAlbumQRSheet::refreshCopy);
    connect(closeSymbol, &QAbstractButton::clicked, this, &AlbumSheet::closeRequested);
    connect(m_close, &QAbstractButton::clicked, this, &AlbumSheet::closeRequested);
    // The signal comes only with a change of the flag, so the first label has to be set by hand.
    refreshCopy();
}

void MasterAlbumQRSheet::showEvent(QShowEvent *event)
{
    AlbumSheet::showEvent(event);
    // Done at each showing and not once in the constructor, so a sheet that is hidden and shown
    // again also starts with the focus on itself.
    setFocus(Qt::OtherFocusReason);
}

void MasterAlbumQRSheet::refreshCopy()
{
    // The cast holds because the constructor assigns m_copy from a ChipButton; a button of another
    // class there would make it invalid.
    auto *copy = static_cast<ChipButton *>(m_copy);
    if (m_model.copied())
        copy->setLabel(ButtonLabel{QStringLiteral("Đã chép"), QStringLiteral("checkmark"), 4}, Theme::green());
    else
        copy->setLabel(ButtonLabel{QStringLiteral("Sao chép"), QStringLiteral("doc.on.doc"), 4}, Theme::ink());
}
