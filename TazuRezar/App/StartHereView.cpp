/*
 * Builds two operator pages, a step-by-step setup guide and a dashboard, from text, buttons and
 * small painted widgets. Each constructor takes one model from the store and the camera's
 * readiness and lays out the whole page from it; nothing here listens for later changes, so a page
 * shows the state at the moment it was built. Clicks go back out as a change of the store's page,
 * a sheet over the window or the launch callback. The store must not be null and must outlive the
 * click handlers that keep its pointer; the camera, the sharing coordinator and the launch
 * callback may be absent.
 */
#include "App/StartHereView.h"

#include "Album/AlbumViewNewEvent.h"
#include "Album/AlbumViewProjectPicker.h"
#include "Album/AlbumViewSheet.h"
#include "Album/AlbumViewTile.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "App/WorkspaceModels.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioFittedText.h"
#include "DesignSystem/StudioPrintArtwork.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QLabel *text(const QString &value, const QFont &font, const QColor &color, bool wrap = true)
{
    return StudioText::label(value, font, color, wrap);
}

QLabel *symbol(const QString &name, qreal points, const QColor &color)
{
    return StudioText::symbol(name, points, color);
}

// A painted round or rounded backdrop behind a small widget.
class Backdrop : public QWidget {
public:
    Backdrop(QWidget *content, QColor fill, qreal radius, QSize size, QColor stroke = Qt::transparent)
        : m_fill(fill), m_radius(radius), m_stroke(stroke)
    {
        // The size is fixed in both directions, so a caller that wants a stretching backdrop has
        // to loosen the limits after construction, as the empty album panel does.
        setFixedSize(size);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The default stroke is transparent, with alpha 0, and so gives no outline at all.
        painter.setPen(m_stroke.alpha() ? QPen(m_stroke, 1) : Qt::NoPen);
        painter.setBrush(m_fill);
        // A negative radius asks for fully round ends: at -1 a 38 by 38 backdrop gets a radius of
        // 19 and becomes a circle.
        const qreal r = m_radius < 0 ? height() / 2.0 : m_radius;
        // The half-pixel inset keeps a 1-pixel outline inside the widget: at a width of 38 the
        // path runs from 0.5 to 37.5 and the pen covers 0 to 38. Without it the outer half of the
        // line would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    QColor m_fill;
    qreal m_radius;
    QColor m_stroke;
};

StyledButton *button(const QString &title, const QString &symbolName, bool primary)
{
    ButtonLabel label{title, symbolName};
    return primary ? new StyledButton(PrimaryStyle{}, label) : new StyledButton(SecondaryStyle{}, label);
}

// ---- Overview pieces

class HeroBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Made anew at each paint from the current rectangle, so the gradient still runs from
        // corner to corner after a resize.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, Theme::forest());
        gradient.setColorAt(1, QColor(0x24, 0x50, 0x3D));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 24, 24);
        painter.fillPath(path, gradient);
    }
};

class GhostButton : public QAbstractButton {
public:
    explicit GhostButton(const QString &title)
    {
        setText(title);
        setFont(StudioFont::system(13, QFont::Medium));
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
    }
    // The extra 30 pixels leave 15 on each side of the centred title, so a title 100 pixels wide
    // asks for 130. The 44 has to match the fixed height set in the constructor.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 30, 44}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::withOpacity(Qt::white, 0.16), 1));
        // The fill grows stronger while the button is held down; this is the one pressed state it
        // paints, as the outline and the text stay the same.
        painter.setBrush(Theme::withOpacity(Qt::white, isDown() ? 0.14 : 0.08));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A whole-area button holding a laid-out label.
class TileButton : public QAbstractButton {
public:
    explicit TileButton(bool framed) : m_framed(framed) { setCursor(Qt::PointingHandCursor); }
    // A plain tile on a fill of its own (the latest moments: the page background, radius 13).
    TileButton(QColor fill, qreal radius) : m_framed(false), m_fill(fill), m_radius(radius) { setCursor(Qt::PointingHandCursor); }
    // The size comes from the layout put on the button. Before there is one, the invalid QSize
    // tells a parent layout that there is no recommendation.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A fill of its own takes precedence over the frame. The `framed` constructor leaves
        // m_fill an invalid colour, so those tiles go on to the test below.
        if (m_fill.isValid()) {
            painter.fillPath(StudioPaint::continuousRect(QRectF(rect()), m_radius), m_fill);
            return;
        }
        // With neither fill nor frame the button paints nothing itself and shows just its child
        // widgets, as the readiness rows and the round album link do.
        if (!m_framed)
            return;
        painter.setPen(QPen(Theme::line(), 1));
        painter.setBrush(Theme::panel());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }

private:
    bool m_framed;
    QColor m_fill;
    qreal m_radius = 0;
};

} // namespace

StartHereView::StartHereView(RezarStore *store, AppCamera *camera, SharingCoordinator *sharing,
                             std::function<void()> launch, QWidget *parent)
    : QWidget(parent)
{
    // A missing camera is passed to the model as a default CameraReadiness, so the page can be
    // built without one.
    const StartHereModel model = StartHereModel::make(*store, camera ? camera->readiness() : CameraReadiness{});
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(20);
    page->addWidget(new SectionHeading(QStringLiteral("Bốn bước để khách quét mã nhận ảnh."),
                                       QStringLiteral("Làm lần lượt từ trên xuống. Mỗi bước có sẵn nút đi tới đúng chỗ cần làm; bước "
                                                      "nào xong sẽ chuyển sang dấu tích xanh.")));
    // Captured by value, because each button's connection keeps its own copy of this lambda and
    // runs it long after the constructor has returned. The store and sharing pointers in those
    // copies are plain ones, so both objects must still exist at the time of a click.
    const auto perform = [this, store, sharing, launch](StartHereModel::Action action) {
        using A = StartHereModel::Action;
        switch (action) {
        case A::newEvent:
            // Window-modal over the workspace: the page may be redrawn under it.
            presentSheet(new NewEventSheet(*store), window());
            break;
        // Choosing a first project and switching to another open the same sheet; without a sharing
        // coordinator the click does nothing.
        case A::pickProject:
        case A::switchProject:
            if (sharing)
                presentSheet(new WebProjectPickerSheet(*sharing), window());
            break;
        case A::eventsPage: store->setPage(RezarStore::Page::events); break;
        case A::cameraPage: store->setPage(RezarStore::Page::camera); break;
        case A::framesPage: store->setPage(RezarStore::Page::frames); break;
        case A::sharingPage: store->setPage(RezarStore::Page::sharing); break;
        case A::launch:
            if (launch)
                launch();
            break;
        }
    };
    for (const StartHereModel::Step &step : model.steps) {
        // One colour carries the step's progress: it is used for the number, the disc behind it
        // and the state line, green when done and the action colour until then.
        const QColor color = step.done ? Theme::green() : Theme::action();
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        auto *number = text(QString::number(step.number), StudioFont::system(16, QFont::Bold), color, false);
        // Aligned to the top so that the number stays beside the step's title when the wrapped
        // text makes the column taller.
        row->addWidget(new Backdrop(number, Theme::withOpacity(color, 0.10), -1, QSize(38, 38)), 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(8);
        auto *title = new QHBoxLayout;
        title->setSpacing(10);
        title->addWidget(text(step.title, StudioFont::system(16, QFont::DemiBold), Theme::ink(), false));
        if (step.done)
            title->addWidget(symbol(QStringLiteral("checkmark.circle.fill"), 15, Theme::green()));
        title->addStretch(1);
        column->addLayout(title);
        column->addWidget(text(step.body, StudioFont::system(13), Theme::muted()));
        column->addWidget(text(step.state, StudioFont::system(12, QFont::Medium), color));
        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(0, 2, 0, 0);
        actions->setSpacing(10);
        for (const StartHereModel::Button &item : step.buttons) {
            StyledButton *b = button(item.title, item.symbol, item.primary);
            b->setEnabled(item.enabled);
            // Copied out of the loop's reference: `item` belongs to the local model, which is gone
            // by the time a click arrives, so the handler must hold the value itself.
            const auto action = item.action;
            connect(b, &QAbstractButton::clicked, this, [perform, action] { perform(action); });
            actions->addWidget(b);
        }
        actions->addStretch(1);
        column->addLayout(actions);
        row->addLayout(column, 1);
        page->addWidget(new Card(body));
    }
    // Delivery card.
    auto *delivery = new QWidget;
    auto *column = new QVBoxLayout(delivery);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(symbol(QStringLiteral("qrcode.viewfinder"), 15, Theme::green()));
    header->addWidget(text(QStringLiteral("Ảnh về điện thoại khách bằng đường nào"), StudioFont::system(15, QFont::DemiBold),
                           Theme::ink(), false));
    header->addStretch(1);
    // The pill is shown in both cases; the model supplies its words and deliveryReady decides the
    // colour alone.
    header->addWidget(new Pill(model.deliveryPill, model.deliveryReady ? Theme::green() : Theme::action()));
    column->addLayout(header);
    auto *explanation = new QLabel(QStringLiteral("<b>Qua web:</b> ảnh tự tải lên album của sự kiện, khách quét mã lúc nào cũng được, "
                                                  "về nhà vẫn tải được.<br><b>Qua Wi-Fi tại booth:</b> khách quét mã rồi tải thẳng từ "
                                                  "máy tính này, dùng được cả khi mất Internet — nhưng rời mạng của booth hoặc tắt máy là hết."));
    explanation->setTextFormat(Qt::RichText);   // the program's own fixed text with emphasis
    explanation->setWordWrap(true);
    explanation->setFont(StudioFont::system(12));
    // The muted colour is set through the label's palette, so the fixed markup above needs to
    // carry no colours.
    QPalette palette = explanation->palette();
    palette.setColor(QPalette::WindowText, Theme::muted());
    explanation->setPalette(palette);
    column->addWidget(explanation);
    StyledButton *sharingButton = button(QStringLiteral("Mở Chia sẻ & sao lưu"), {}, false);
    // Goes through the same `perform` as the step buttons, so the sharing page is opened in one
    // way from both places. It does not depend on the model and stays available when delivery is
    // ready.
    connect(sharingButton, &QAbstractButton::clicked, this, [perform] { perform(StartHereModel::Action::sharingPage); });
    column->addWidget(sharingButton, 0, Qt::AlignLeft);
    page->addWidget(new Card(delivery));
    page->addStretch(1);
}

DashboardView::DashboardView(RezarStore *store, AppCamera *camera, std::function<void()> launch, QWidget *parent)
    : QWidget(parent)
{
    const DashboardModel model = DashboardModel::make(*store, camera ? camera->readiness() : CameraReadiness{});
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(20);
    // Makes a click handler for one page. The returned lambda copies the store pointer and the
    // target, so it does not depend on `go` or on a loop variable after the constructor ends.
    const auto go = [store](RezarStore::Page target) { return [store, target] { store->setPage(target); }; };

    // Header.
    auto *header = new QHBoxLayout;
    header->addWidget(new SectionHeading(QStringLiteral("Một sự kiện thật đáng nhớ."),
                                         QStringLiteral("Quản lý booth và những khoảnh khắc của khách.")),
                      1);
    // Dates read in Vietnamese, as every other text of the booth ("27 tháng 12").
    const QLocale vietnamese(QLocale::Vietnamese, QLocale::Vietnam);
    // The date is read once, when the page is built, and is not changed while the page stays open.
    header->addWidget(text(vietnamese.toString(QDate::currentDate(), QStringLiteral("d MMMM")), StudioFont::system(12, QFont::Medium),
                           Theme::muted(), false),
                      0, Qt::AlignVCenter);
    page->addLayout(header);

    // Hero.
    auto *hero = new HeroBackground;
    hero->setFixedHeight(278);
    auto *heroRow = new QHBoxLayout(hero);
    // The 14 pixels on the right hold the artwork's frame off the hero's edge; the text column
    // brings its own 28-pixel margins, so the other sides are 0 here.
    heroRow->setContentsMargins(0, 0, 14, 0);
    heroRow->setSpacing(0);
    auto *heroText = new QVBoxLayout;
    heroText->setContentsMargins(28, 28, 28, 28);
    heroText->setSpacing(16);
    auto *eyebrow = new QHBoxLayout;
    eyebrow->setSpacing(7);
    // An empty widget inside a 6 by 6 backdrop: the round-end rule gives a radius of 3, which
    // makes a small dot before the words.
    eyebrow->addWidget(new Backdrop(new QWidget, Theme::peach(), -1, QSize(6, 6)), 0, Qt::AlignVCenter);
    eyebrow->addWidget(text(QStringLiteral("KHÔNG GIAN CỦA BẠN"), StudioFont::tracked(10, QFont::Bold, 1.8), Theme::peach(), false));
    eyebrow->addStretch(1);
    heroText->addLayout(eyebrow);
    // The event name: at most two lines, shrinking down to 80 % of its 32 points before it
    // is cut short.
    auto *title = new StudioFittedLabel(model.eventName, StudioFont::tracked(32, QFont::DemiBold, -1), Qt::white, TextFit{2, 0.8});
    title->setObjectName(QStringLiteral("overview.eventName"));
    heroText->addWidget(title);
    // Muted white when everything is done, peach while work remains, so that an unfinished setup
    // stands out against the dark hero.
    heroText->addWidget(text(model.status, StudioFont::system(13),
                             model.allDone ? Theme::withOpacity(Qt::white, 0.65) : Theme::peach()));
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 0);
    buttons->setSpacing(10);
    StyledButton *primary = button(model.primaryTitle, model.primarySymbol, true);
    auto *ghost = new GhostButton(model.ghostTitle);
    // The two buttons swap roles. When all is done the main button launches and the ghost opens
    // the events page; otherwise the main button leads to the setup steps and the ghost launches,
    // so launching is offered in both states. The titles come from the model, which must choose
    // them by the same condition, or a button would say one thing and do another.
    if (model.allDone) {
        connect(primary, &QAbstractButton::clicked, this, [launch] { if (launch) launch(); });
        connect(ghost, &QAbstractButton::clicked, this, go(RezarStore::Page::events));
    } else {
        connect(primary, &QAbstractButton::clicked, this, go(RezarStore::Page::start));
        connect(ghost, &QAbstractButton::clicked, this, [launch] { if (launch) launch(); });
    }
    buttons->addWidget(primary);
    buttons->addWidget(ghost);
    buttons->addStretch(1);
    heroText->addLayout(buttons);
    heroText->addStretch(1);
    heroRow->addLayout(heroText, 1);
    // The showcase's glow reaches past its frame: the frame is laid out, the showcase follows it.
    auto *artworkFrame = new QWidget;
    artworkFrame->setFixedWidth(244);
    heroRow->addWidget(artworkFrame);
    auto *artwork = new StudioPrintArtwork;
    artwork->setObjectName(QStringLiteral("overview.artwork"));
    // The artwork is added to no layout, so this call is what ties its place to the frame. Added
    // to the row instead, it would be held to its cell.
    artwork->follow(artworkFrame);
    page->addWidget(hero);

    // Metrics.
    auto *metrics = new QHBoxLayout;
    metrics->setSpacing(14);
    // Numbers follow the program's default locale, unlike the date above, which is fixed to
    // Vietnamese: 1234 reads \"1,234\" under a US English locale and \"1.234\" under a Vietnamese
    // one.
    const QLocale here;
    for (const DashboardModel::Metric &metric : model.metrics) {
        auto *tile = new TileButton(true);
        tile->setToolTip(metric.help);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(18, 18, 18, 18);
        row->setSpacing(8);
        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        column->addWidget(text(metric.title, StudioFont::system(12, QFont::Medium), Theme::muted(), false));
        column->addWidget(text(here.toString(metric.value), StudioFont::system(30, QFont::DemiBold), Theme::ink(), false));
        column->addWidget(text(metric.detail, StudioFont::system(10), Theme::muted(), false));
        row->addLayout(column);
        // Takes up the spare width, so the figures stay at the left and the icon at the right
        // however wide the tile grows.
        row->addStretch(1);
        row->addWidget(new Backdrop(symbol(metric.symbol, 15, Theme::green()), Theme::withOpacity(Theme::green(), 0.07), 10,
                                    QSize(32, 32)),
                       0, Qt::AlignTop);
        connect(tile, &QAbstractButton::clicked, this, go(metric.page));
        // The equal stretch factors share out the row's spare width evenly among the metric tiles.
        metrics->addWidget(tile, 1);
    }
    page->addLayout(metrics);

    // Cards.
    auto *cards = new QHBoxLayout;
    cards->setSpacing(20);
    auto *readiness = new QWidget;
    auto *ready = new QVBoxLayout(readiness);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(16);
    auto *readyHeader = new QHBoxLayout;
    readyHeader->addWidget(text(QStringLiteral("Sẵn sàng đón khách"), StudioFont::system(16, QFont::DemiBold), Theme::ink(), false));
    readyHeader->addStretch(1);
    // The count is shown only while something is left, so 2 reads \"Còn 2 việc\"; at 0 the green
    // checklist symbol takes the pill's place.
    if (model.remaining > 0)
        readyHeader->addWidget(new Pill(QStringLiteral("Còn ") + QString::number(model.remaining) + QStringLiteral(" việc"),
                                        Theme::action()));
    else
        readyHeader->addWidget(symbol(QStringLiteral("checklist"), 16, Theme::green()));
    ready->addLayout(readyHeader);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    // Counts by index because the divider below needs to know whether another row follows.
    for (qsizetype i = 0; i < model.rows.size(); ++i) {
        const DashboardModel::Row &rowModel = model.rows[i];
        auto *rowButton = new TileButton(false);
        rowButton->setMinimumHeight(37);
        auto *row = new QHBoxLayout(rowButton);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(11);
        row->addWidget(symbol(rowModel.ready ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.circle"), 20,
                              rowModel.ready ? Theme::green() : Theme::accent()));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(text(rowModel.title, StudioFont::system(13, QFont::DemiBold), Theme::ink(), false));
        QLabel *detail = text(rowModel.detail, StudioFont::system(11), Theme::muted(), false);
        detail->setMinimumWidth(40);
        // The Ignored policy makes the layout disregard the width of this unwrapped text, with the
        // 40 pixels above as its floor. Otherwise a long detail would force the row, and with it
        // the whole card, to be at least as wide as the text.
        detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        row->addWidget(symbol(QStringLiteral("chevron.right"), 10, Theme::muted()));
        connect(rowButton, &QAbstractButton::clicked, this, go(rowModel.page));
        rows->addWidget(rowButton);
        // Dividers go between rows and not after the last: with 4 rows, indexes 0, 1 and 2 get one
        // and index 3 does not. An empty list adds nothing and cannot underflow, since the index
        // is added to and the size is not reduced.
        if (i + 1 < model.rows.size()) {
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            // A plain QWidget does not paint its Window colour by default; with this set, the
            // palette below is enough to turn it into a 1-pixel line without a paint class.
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, Theme::line());
            divider->setPalette(palette);
            rows->addWidget(divider);
        }
    }
    ready->addLayout(rows);
    ready->addStretch(1);
    cards->addWidget(new Card(readiness), 1);

    auto *album = new QWidget;
    auto *albumColumn = new QVBoxLayout(album);
    albumColumn->setContentsMargins(0, 0, 0, 0);
    albumColumn->setSpacing(16);
    auto *albumHeader = new QHBoxLayout;
    albumHeader->addWidget(text(QStringLiteral("Khoảnh khắc mới nhất"), StudioFont::system(16, QFont::DemiBold), Theme::ink(), false));
    albumHeader->addStretch(1);
    auto *openAlbum = new TileButton(false);
    // The button shows a symbol and no text, so a screen reader needs this name to announce it.
    openAlbum->setAccessibleName(QStringLiteral("Mở album sự kiện"));
    auto *openLayout = new QHBoxLayout(openAlbum);
    openLayout->setContentsMargins(0, 0, 0, 0);
    openLayout->addWidget(new Backdrop(symbol(QStringLiteral("arrow.up.right"), 12, Theme::ink()), Theme::background(), -1, QSize(28, 28)));
    connect(openAlbum, &QAbstractButton::clicked, this, go(RezarStore::Page::album));
    albumHeader->addWidget(openAlbum);
    albumColumn->addLayout(albumHeader);
    if (model.latest.isEmpty()) {
        auto *empty = new QWidget;
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setSpacing(9);
        emptyColumn->addStretch(1);
        QLabel *icon = symbol(QStringLiteral("photo.on.rectangle.angled"), 27, Theme::green());
        icon->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(icon);
        QLabel *waiting = text(QStringLiteral("Album đang chờ nụ cười đầu tiên"), StudioFont::system(13, QFont::Medium), Theme::ink());
        waiting->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(waiting);
        QLabel *hint = text(QStringLiteral("Ảnh sẽ xuất hiện tại đây sau mỗi lượt chụp."), StudioFont::system(11), Theme::muted());
        hint->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(hint);
        emptyColumn->addStretch(1);
        // The width of 10 is a placeholder, because the Backdrop constructor fixes both
        // dimensions. The lines below free the width again while the height stays at 155, the same
        // as the photo tiles, so the card's content does not change height when the first photo
        // arrives. They have to follow the construction, which would otherwise overwrite them.
        auto *panel = new Backdrop(empty, Theme::background(), 13, QSize(10, 155));
        panel->setMinimumWidth(10);
        panel->setMaximumWidth(QWIDGETSIZE_MAX);
        panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        albumColumn->addWidget(panel);
    } else {
        auto *tiles = new QHBoxLayout;
        tiles->setSpacing(10);
        for (const SessionRecord &record : model.latest) {
            auto *tile = new TileButton(Theme::background(), 13);
            tile->setAccessibleName(QStringLiteral("Xem ảnh trong album"));
            auto *inner = new QHBoxLayout(tile);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(new MediaThumbnail(record));
            tile->setFixedHeight(155);
            // Each tile opens the album page as a whole; the record it shows is not passed on.
            connect(tile, &QAbstractButton::clicked, this, go(RezarStore::Page::album));
            // Equal stretch lets the tiles fill the row whatever their number: one photo takes the
            // full width, and two share it evenly.
            tiles->addWidget(tile, 1);
        }
        albumColumn->addLayout(tiles);
    }
    auto *footer = new QHBoxLayout;
    footer->setSpacing(5);
    footer->addWidget(symbol(QStringLiteral("photo.stack"), 11, Theme::muted()));
    footer->addWidget(text(model.albumFooter, StudioFont::system(11), Theme::muted(), false));
    footer->addStretch(1);
    albumColumn->addLayout(footer);
    // The two cards stand side by side in one row, so this one can be given more height than it
    // needs; the stretch puts the surplus under the footer and does not spread it between the
    // parts.
    albumColumn->addStretch(1);
    cards->addWidget(new Card(album), 1);
    page->addLayout(cards);
    // Keeps the page's sections together at the top when the page is taller than they are.
    page->addStretch(1);
}
