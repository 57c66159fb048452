/*
 * Shows a guest how printing stands for the session and lets them choose a number of copies and
 * print. content() turns the model's state into a plain snapshot, and refresh() copies that
 * snapshot into widgets the constructor builds once. Button clicks touch no widget directly: they
 * go to model.directPrint(), whose change signals lead back to refresh(). Signals from the
 * session, the status and the store, and a repeating timer, run the same refresh. It writes to
 * nearly all the widgets, so the constructor calls it last.
 */
#include "Rezar/RezarPrintDrawer.h"

#include "Rezar/RezarDoneChrome.h"
#include "GuestFlow/RezarDoneLinks.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString number(qint64 value) { return QString::number(value); }

// A banner: the icon, the title over the detail, on the banner colour at 10 %.
class BannerBox : public RezarTintedBox {
public:
    // Starts with an invalid fill colour and empty texts; show() supplies the real ones before the
    // box has anything to say.
    explicit BannerBox(QWidget *parent) : RezarTintedBox(QColor(), 14, parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(10);
        m_icon = StudioText::symbol(QStringLiteral("printer.fill"), 18, Theme::green(), this);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = StudioText::label(QString(), StudioFont::system(14, QFont::Bold), Theme::green(), true, this);
        m_detail = StudioText::label(QString(), StudioFont::system(12), Theme::muted(), true, this);
        texts->addWidget(m_title);
        texts->addWidget(m_detail);
        row->addLayout(texts, 1);
    }
    // Hides QWidget::show() for callers that hold a BannerBox. An empty banner hides the box and
    // leaves its old texts in place, since the next filled banner overwrites them all.
    void show(const std::optional<RezarPrintDrawer::Banner> &banner)
    {
        setVisible(banner.has_value());
        if (!banner)
            return;
        m_icon->setText(StudioSymbols::glyph(banner->icon));
        StudioText::setColor(m_icon, banner->color);
        m_title->setText(banner->title);
        StudioText::setColor(m_title, banner->color);
        m_detail->setText(banner->detail);
        setFill(Theme::withOpacity(banner->color, 0.10));
    }
    QString title() const { return m_title->text(); }

private:
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_detail;
};

} // namespace

// Reads the model and touches no widget, so it can be called without a drawer. Banners and notes
// that do not apply stay empty optionals, which refresh() turns into hidden rows.
RezarPrintDrawer::Content RezarPrintDrawer::content(const RezarViewModel &model)
{
    Content c;
    const qint64 printed = RezarDoneLinks::printedSheets(model);
    if (printed >= 1)
        c.printed = Banner{QStringLiteral("printer.fill"),
                           QStringLiteral("Lượt này đã gửi in ") + number(printed) + QStringLiteral(" tờ"),
                           QStringLiteral("Chờ ảnh ra khỏi máy in rồi hãy in thêm."), Theme::green()};
    const EventSettings print = model.currentPrintSettings();
    const Paper paper = model.session().printPaper();
    // The pair sheet is named only for strip paper with pairing on. A strip without pairing falls
    // to the second form and shows its own title like other papers.
    c.paperLine = paper == Paper::strip && print.pairStrips
                      ? QStringLiteral("Dải 2 × 6 inch · tờ ghép ") + print.pairSheet.shortTitle()
                      : QStringLiteral("Khổ ảnh: ") + paper.shortTitle();
    // An empty count gives no banner, and neither does 13 or more. From 12 down to 1 the banner
    // names the number left; 0 or less switches to the out-of-paper text.
    if (const std::optional<qint64> left = model.store().paperLeft(); left && *left <= 12) {
        if (*left < 1)
            c.paperLeft = Banner{QStringLiteral("xmark.octagon.fill"), QStringLiteral("Máy in đã hết giấy"),
                                 QStringLiteral("Ảnh của bạn đã được lưu. Nhờ nhân viên thay giấy giúp."), Theme::accent()};
        else
            c.paperLeft = Banner{QStringLiteral("exclamationmark.triangle.fill"),
                                 QStringLiteral("Chỉ còn ") + number(*left) + QStringLiteral(" tờ giấy"),
                                 QStringLiteral("Nhân viên sắp phải thay giấy, bạn in vừa đủ nhé."), Theme::accent()};
    }
    if (const std::optional<QString> offline = model.printing().offlinePrinterName(paper, print))
        c.offline = Banner{QStringLiteral("exclamationmark.triangle.fill"),
                           QStringLiteral("Máy in ") + *offline + QStringLiteral(" đang ngoại tuyến"),
                           QStringLiteral("Ảnh của bạn đã được lưu. Nhờ nhân viên bật máy in giúp."), Theme::accent()};
    // Uses the same threshold as the printed banner, so the "print more" heading appears exactly
    // when that banner does.
    c.heading = printed < 1 ? QStringLiteral("CHỌN SỐ LƯỢNG BẢN IN:") : QStringLiteral("IN THÊM SỐ BẢN:");
    c.copies = model.directPrint().copies();
    const int limit = model.directPrint().copiesLimit();
    // The stepper stays within 1 and the limit. With a limit of 5, minus is off at 1 and plus is
    // off at 5; at 3 both are on. The flagged state turns both off, while running alone does not.
    c.minusEnabled = c.copies >= 2 && !model.directPrint().flagged();
    c.plusEnabled = c.copies < limit && !model.directPrint().flagged();
    // Wider than the stepper's condition: either state is enough to show progress on the print
    // button.
    c.sending = model.directPrint().flagged() || model.directPrint().running();
    c.printEnabled = model.directPrint().available();
    // Sending wins over the count. Otherwise 1 copy gives "IN ẢNH NGAY" and 3 copies give "IN 3
    // BẢN ẢNH".
    c.printTitle = c.sending       ? QStringLiteral("ĐANG IN…")
                   : c.copies < 2 ? QStringLiteral("IN ẢNH NGAY")
                                  : QStringLiteral("IN ") + number(c.copies) + QStringLiteral(" BẢN ẢNH");
    c.notice = model.directPrint().notice();
    // Appears as soon as the limit is reached, not only when it is passed: with a limit of 1 the
    // note is there at the first copy.
    if (c.copies >= limit)
        c.limitNote = QStringLiteral("Đã đạt giới hạn tối đa ") + number(limit)
                      + QStringLiteral(" bản in cho mỗi lượt chụp.");
    return c;
}

RezarPrintDrawer::RezarPrintDrawer(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);

    // The three banners are stored as plain QWidget pointers because BannerBox is local to this
    // file. refresh() casts them back without a check, so they must be created as BannerBox.
    m_printed = new BannerBox(this);
    column->addWidget(m_printed);

    auto *paperRow = new QHBoxLayout;
    paperRow->setSpacing(8);
    paperRow->addWidget(StudioText::symbol(QStringLiteral("doc.text.image"), 13, Theme::muted(), this));
    m_paperLine = StudioText::label(QString(), StudioFont::system(13, QFont::DemiBold), Theme::muted(), true, this);
    paperRow->addWidget(m_paperLine, 1);
    column->addLayout(paperRow);

    m_paperLeft = new BannerBox(this);
    column->addWidget(m_paperLeft);
    m_offline = new BannerBox(this);
    column->addWidget(m_offline);

    // Copies: heading and stepper.
    auto *copies = new QVBoxLayout;
    copies->setSpacing(10);
    m_heading = StudioText::label(QString(), StudioFont::tracked(13, QFont::Bold, 1.5), Theme::muted(), false, this);
    copies->addWidget(m_heading);
    auto *stepper = new RezarTintedBox(Theme::withOpacity(rezarSystemGrey(), 0.06), 20, this, Theme::line(), 1.5);
    auto *stepperRow = new QHBoxLayout(stepper);
    stepperRow->setContentsMargins(16, 12, 16, 12);
    stepperRow->setSpacing(18);
    const TouchRoundButtonStyle round{56, Theme::withOpacity(Qt::white, 0.95), Theme::ink()};
    m_minus = new StyledButton(round, ButtonLabel{QString(), QStringLiteral("minus")}, stepper);
    // The button's label is a symbol with empty text, so assistive tools need a name set here.
    m_minus->setAccessibleName(QStringLiteral("Bớt một bản"));
    m_plus = new StyledButton(round, ButtonLabel{QString(), QStringLiteral("plus")}, stepper);
    m_plus->setAccessibleName(QStringLiteral("Thêm một bản"));
    auto *count = new QVBoxLayout;
    count->setSpacing(2);
    m_count = StudioText::label(QString(), StudioFont::rounded(34, QFont::Bold), Theme::ink(), false, stepper);
    m_count->setAlignment(Qt::AlignCenter);
    QLabel *unit = StudioText::label(QStringLiteral("bản in"), StudioFont::system(13, QFont::Medium), Theme::muted(),
                                     false, stepper);
    unit->setAlignment(Qt::AlignCenter);
    count->addWidget(m_count);
    count->addWidget(unit);
    stepperRow->addWidget(m_minus, 0, Qt::AlignVCenter);
    stepperRow->addLayout(count, 1);
    stepperRow->addWidget(m_plus, 0, Qt::AlignVCenter);
    copies->addWidget(stepper);
    column->addLayout(copies);
    // The count label is not changed here. The model decides the new number, and copiesChanged
    // brings it back through refresh().
    connect(m_minus, &QAbstractButton::clicked, this, [this] { m_model.directPrint().lowerCopies(); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { m_model.directPrint().raiseCopies(); });

    m_print = new StyledButton(TouchPrimaryStyle{model.accent(), 68}, ButtonLabel{}, this);
    m_print->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A child of the print button that is in no layout, so placeSpinner() has to position it by
    // hand.
    m_spinner = new RezarSpinner(20, Qt::white, m_print);
    m_spinner->hide();
    connect(m_print, &QAbstractButton::clicked, this, [this] { m_model.directPrint().print(); });
    column->addWidget(m_print);

    m_notice = new RezarTintedBox(Theme::withOpacity(Theme::green(), 0.12), 14, this);
    auto *noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(16, 12, 16, 12);
    noticeRow->setSpacing(10);
    noticeRow->addWidget(StudioText::symbol(QStringLiteral("checkmark.circle.fill"), 18, Theme::green(), m_notice), 0,
                         Qt::AlignTop);
    m_noticeText = StudioText::label(QString(), StudioFont::system(14, QFont::DemiBold), Theme::green(), true, m_notice);
    noticeRow->addWidget(m_noticeText, 1);
    column->addWidget(m_notice);

    m_limit = StudioText::label(QString(), StudioFont::system(12), Theme::muted(), true, this);
    column->addWidget(m_limit);

    // The loop variable has one deduced type, so the signals in a list must share class and
    // signature. A signal with other parameters needs its own connect.
    for (auto signal : {&RezarDirectPrint::copiesChanged, &RezarDirectPrint::flaggedChanged,
                        &RezarDirectPrint::runningChanged, &RezarDirectPrint::noticeChanged})
        connect(&model.directPrint(), signal, this, &RezarPrintDrawer::refresh);
    for (auto signal : {&RezarGuestSession::printImageChanged, &RezarGuestSession::printPaperChanged,
                        &RezarGuestSession::resultChanged})
        connect(&model.session(), signal, this, &RezarPrintDrawer::refresh);
    connect(&model.status(), &RezarGuestStatus::workingChanged, this, &RezarPrintDrawer::refresh);
    connect(&model.store(), &RezarStore::libraryChanged, this, &RezarPrintDrawer::refresh);
    // The printer's state comes from the print service's cached list: looked at again every
    // second while the drawer is open.
    auto *printerCheck = new QTimer(this);
    printerCheck->setInterval(1000);
    connect(printerCheck, &QTimer::timeout, this, &RezarPrintDrawer::refresh);
    printerCheck->start();
    refresh();
}

// Reapplies the whole snapshot on each call instead of tracking what changed, so the signals and
// the timer may call it in whatever order and as often as they like.
void RezarPrintDrawer::refresh()
{
    const Content c = content(m_model);
    static_cast<BannerBox *>(m_printed)->show(c.printed);
    m_paperLine->setText(c.paperLine);
    static_cast<BannerBox *>(m_paperLeft)->show(c.paperLeft);
    static_cast<BannerBox *>(m_offline)->show(c.offline);
    m_heading->setText(c.heading);
    m_count->setText(number(c.copies));
    m_minus->setEnabled(c.minusEnabled);
    m_plus->setEnabled(c.plusEnabled);
    m_print->setEnabled(c.printEnabled);
    // While sending: the progress beside "ĐANG IN…"; otherwise the printer symbol.
    m_print->setLabel(ButtonLabel{c.printTitle, c.sending ? QString() : QStringLiteral("printer.fill"), 10});
    // Visibility is set before placing, because placeSpinner() returns early for a hidden spinner.
    // The label is set earlier still, as its width decides the position.
    m_spinner->setVisible(c.sending);
    placeSpinner();
    m_notice->setVisible(c.notice.has_value());
    if (c.notice)
        m_noticeText->setText(*c.notice);
    m_limit->setVisible(c.limitNote.has_value());
    if (c.limitNote)
        m_limit->setText(*c.limitNote);
}

// Qt lets the layout handle a resize before this handler runs, so the print button already has its
// new width here.
void RezarPrintDrawer::resizeEvent(QResizeEvent *) { placeSpinner(); }

void RezarPrintDrawer::placeSpinner()
{
    // isHidden() tests the explicit hidden flag, not whether the widget is on screen. A spinner
    // turned on before the drawer is first shown is therefore still placed.
    if (m_spinner->isHidden())
        return;
    // Left of the centred label, 10 points apart.
    const qreal label = StudioPaint::labelSize(m_print->label(), StudioFont::system(20, QFont::Bold)).width();
    // With a button 400 wide, a label of 120 and a spinner of 20, x is 200 - 60 - 10 - 20 = 110.
    const int x = int(m_print->width() / 2.0 - label / 2 - 10 - m_spinner->width());
    // A long label can push x below the left edge; the spinner then stops 8 points in. On a button
    // 160 wide with the same label, x would be -10 and becomes 8.
    m_spinner->move(std::max(8, x), (m_print->height() - m_spinner->height()) / 2);
}
