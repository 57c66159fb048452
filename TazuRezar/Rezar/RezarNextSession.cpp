// The next-session drawer: it asks the model for the next session.

#include "Rezar/RezarNextSession.h"

#include "Rezar/RezarDrawerFace.h"
#include "GuestFlow/RezarViewModel.h"
#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <climits>

using namespace Qt::StringLiterals;

// ---- The drawer

namespace {

// The accent camera over the question.
class HeaderSymbol : public QWidget {
public:
    // Holds the model by reference, so the model has to outlive this widget. The accent is read on
    // each paint rather than stored here.
    HeaderSymbol(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
    {
        // Rounded up, so the square widget is never smaller than the fractional symbol size.
        const int side = int(std::ceil(StudioSymbols::pixelSizeForText(48)));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        StudioSymbols::paint(p, QRectF(rect()), u"camera.circle.fill", m_model.accent(), width());
    }

private:
    RezarViewModel &m_model;
};

} // namespace

// Builds the column from top to bottom and stores the three buttons as it goes. refresh()
// dereferences two of them, so it is called only once they are assigned.
RezarNextSessionDrawer::RezarNextSessionDrawer(RezarViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    // The host is a white panel; a scroll area fills its widget with the window colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::panel());
    setPalette(palette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // 1. The question.
    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    header->setContentsMargins(0, 4, 0, 4);
    header->addWidget(new HeaderSymbol(model, this), 0, Qt::AlignHCenter);
    for (QLabel *line : {StudioText::label(u"Sẵn sàng cho lượt mới?"_s, StudioFont::system(18, QFont::Bold), Theme::ink(),
                                           true, this),
                         StudioText::label(u"Hãy chắc chắn bạn đã quét mã QR nhận ảnh hoặc gửi lệnh in trước khi chuyển lượt."_s,
                                           StudioFont::system(13), Theme::muted(), true, this)}) {
        line->setAlignment(Qt::AlignHCenter);
        header->addWidget(line);
    }
    column->addLayout(header);

    // 2. A new session in the same mode.
    const QString startTitle = u"BẮT ĐẦU CHỤP MỚI"_s;
    // The face is painted long after this constructor returns, so the closure keeps its own copy
    // of the title.
    auto *start = new RezarFacedButton(
        TouchPrimaryStyle{model.accent(), 64},
        [startTitle](QPainter &p, const QRectF &r) {
            const QFont font = StudioFont::system(17, QFont::Bold);
            const qreal camera = StudioSymbols::pixelSizeForText(20);
            const qreal arrow = StudioSymbols::pixelSizeForText(15);
            // The text gets at most what is left after 32 points on each side, both symbols and
            // two 12-point gaps. With a width of 400, a camera of 24 and an arrow of 18, that is
            // 400 - 64 - 24 - 18 - 24 = 270; the row is then 336 wide and starts 32 points in.
            const qreal textWidth = std::min(RezarPaint::textWidth(startTitle, font), r.width() - 64 - camera - arrow - 24);
            const qreal rowWidth = camera + 12 + textWidth + 12 + arrow;
            qreal x = r.center().x() - rowWidth / 2;
            StudioSymbols::paint(p, QRectF(x, r.top(), camera, r.height()), u"camera.fill", Qt::white, camera);
            x += camera + 12;
            RezarPaint::text(p, QRectF(x, r.top(), textWidth, r.height()), startTitle, font, Qt::white,
                             Qt::AlignLeft | Qt::AlignVCenter);
            x += textWidth + 12;
            StudioSymbols::paint(p, QRectF(x, r.top(), arrow, r.height()), u"arrow.right", Qt::white, arrow);
        },
        this);
    start->setAccessibleName(startTitle);
    start->setMinimumHeight(64);
    start->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The host may delete the drawer as soon as it closes: the actions hold the model only.
    RezarViewModel *owner = &m_model;
    connect(start, &QAbstractButton::clicked, this, [owner] {
        owner->doneDrawers().close();
        owner->startNextSession();
    });
    m_start = start;
    column->addWidget(start);

    // 3. Back to the welcome screen.
    const QString welcomeTitle = u"Về màn hình chào bắt đầu"_s;
    const QFont welcomeFont = StudioFont::system(15, QFont::DemiBold);
    // The face looks at m_welcome, which has no value until the assignment below, so that
    // assignment must come before the first paint.
    auto *welcome = RezarPaint::button(
        this,
        [welcomeTitle, welcomeFont, this](QPainter &p, const QRectF &r) {
            // Multiplies the current opacity instead of replacing it: a painter already at 0.8
            // goes to 0.36.
            if (!m_welcome->isEnabled())
                p.setOpacity(p.opacity() * 0.45);
            RezarPaint::symbolRow(p, r.adjusted(0, 8, 0, -8), u"house"_s, 15, welcomeTitle, welcomeFont, Theme::muted(), 8);
        },
        [owner] {
            owner->doneDrawers().close();
            owner->reset();
        },
        welcomeTitle);
    // The 16 extra points are the 8 the face trims at the top and at the bottom. A text height of
    // 18.2 gives 19 + 16 = 35, leaving 19 for the row.
    welcome->setFixedHeight(int(std::ceil(QFontMetricsF(welcomeFont).height())) + 16);
    // The cast drops the fraction of the width; the 8 extra points more than make up for it.
    welcome->setMinimumWidth(int(RezarPaint::rowWidth(u"house"_s, 15, welcomeTitle, welcomeFont, 8)) + 8);
    m_welcome = welcome;
    column->addWidget(welcome);

    // 4. Back to the photos; the done screen stays as it was.
    const QString stayTitle = u"Ở lại xem ảnh"_s;
    const QFont stayFont = StudioFont::system(14, QFont::Medium);
    // This button only closes the drawer, so refresh() leaves it enabled while the model is
    // working.
    auto *stay = RezarPaint::button(
        this,
        [stayTitle, stayFont](QPainter &p, const QRectF &r) {
            RezarPaint::text(p, r.adjusted(0, 4, 0, -4), stayTitle, stayFont, Theme::withOpacity(Theme::ink(), 0.7));
        },
        [owner] { owner->doneDrawers().close(); }, stayTitle);
    // Same sum as above with the smaller trim: 4 points at each end, 8 together.
    stay->setFixedHeight(int(std::ceil(QFontMetricsF(stayFont).height())) + 8);
    stay->setMinimumWidth(int(RezarPaint::textWidth(stayTitle, stayFont)) + 8);
    m_stay = stay;
    column->addWidget(stay);
    // Extra height the host gives goes below the buttons, not between the lines.
    column->addStretch(1);

    connect(&m_model.status(), &RezarGuestStatus::workingChanged, this, &RezarNextSessionDrawer::refresh);
    refresh();
}

// Starting a session and resetting are both blocked while the status reports work.
void RezarNextSessionDrawer::refresh()
{
    const bool free = !m_model.status().working();
    m_start->setEnabled(free);
    m_welcome->setEnabled(free);
    // The face picks its opacity from isEnabled(), so a change of state needs a repaint.
    m_welcome->update();
}
