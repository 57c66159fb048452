// The screenshot gallery of the UI kit: renders every control in each of its states, light
// and at its real size (one point = one pixel), to PNG files:
//   <out>/<sheet>.png               one contact sheet per group of controls
//   <out>/<sheet>/<row>-<state>.png every control and state on its own
// Usage: screenshot_gallery [--out DIR]   (default <build>/screenshots/gallery)

#include "DesignSystem/BrandAssets.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignKeyboard.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioPrintArtwork.h"
#include "support/TestMedia.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace {

// shoot() builds a control on a throwaway window, lets it lay out, puts it in a State through
// applyState(), waits for it to come to rest and returns a picture. Gallery saves that picture,
// keeps it in the current row, and paints the rows together when the sheet ends. One function per
// sheet drives it in the order begin, row, shot, end. The State values are bits, so hover |
// pressed is 1 + 2 = 3. Motion is switched by one application property that main() and touch()
// share. Failures are counted rather than thrown, and main() turns the count into the exit code.
enum State { normal = 0, hover = 1, pressed = 2, focus = 4, disabled = 8 };

// One picture with the text printed under it. The image is the whole stage, margin included, so
// its size is larger than the size the caption gives for the control.
struct Shot {
    QString caption;
    QImage image;
};

// One line of the contact sheet: a title in the left column, then the shots from left to right in
// the order they were added.
struct Row {
    QString title;
    QList<Shot> shots;
};

// Joins the names of the set bits in a fixed order, so a combination has one spelling: 3 gives
// "hover+pressed". Zero has no bit to test and needs its own branch. The result goes into captions
// and file names, so changing it renames the PNG files.
QString stateName(int s)
{
    if (s == normal)
        return QStringLiteral("normal");
    QStringList parts;
    if (s & hover)
        parts << QStringLiteral("hover");
    if (s & pressed)
        parts << QStringLiteral("pressed");
    if (s & focus)
        parts << QStringLiteral("focus");
    if (s & disabled)
        parts << QStringLiteral("disabled");
    return parts.join(QLatin1Char('+'));
}

// Runs the event loop until at least `ms` milliseconds have gone by. The loop tests its condition
// at the end, so settle(0) still makes one pass, and three more follow to handle events that the
// earlier ones posted, such as a layout that asks for a repaint.
void settle(int ms = 0)
{
    QElapsedTimer t;
    t.start();
    do {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        // Timed waits sleep between passes so that they don't spin the processor; with no wait
        // asked for there is nothing to sleep through.
        if (ms > 0)
            QThread::msleep(5);
    } while (t.elapsed() < ms);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Puts `target` in the state by driving the widget directly, with no real mouse or keyboard. The
// stage has to be shown and laid out first, because the focus and the hover position depend on it.
// The bits are independent, so a combination such as hover | pressed runs both of its branches.
void applyState(QWidget *stage, QWidget *target, int s)
{
    // Disabling comes before the focus is cleared: Qt moves the focus on to another control when
    // the focused one is disabled, and the clearing below then catches that control too.
    if (s & disabled)
        target->setEnabled(false);
    // A shown window gives the first control the focus: only the focus state keeps one.
    if (!(s & focus)) {
        // focusWidget() on the stage names the child holding the focus inside this window, which
        // may be a part of the control and not `target` itself.
        if (QWidget *focused = stage->focusWidget())
            focused->clearFocus();
    }
    if (s & focus) {
        // A widget has the keyboard focus only while its window is active, so the stage is
        // activated before setFocus(). The Tab reason makes it look like keyboard focus to
        // controls that treat a mouse click differently.
        stage->activateWindow();
        QApplication::setActiveWindow(stage);
        target->setFocus(Qt::TabFocusReason);
    }
    if (s & hover) {
        // The event points at the middle of the target, so a 100 by 40 control gets (50, 20).
        // Sending it through QApplication also marks the widget as under the mouse, for code that
        // asks underMouse() instead of watching the event.
        const QPointF local(target->width() / 2.0, target->height() / 2.0);
        QEnterEvent enter(local, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &enter);
    }
    if (s & pressed) {
        // setDown() shows the button held without emitting pressed() or clicked(), so no action
        // runs. A target that is not a QAbstractButton is left as it was, which is why callers
        // with a composite control must return the inner button from `targetOf`.
        if (auto *b = qobject_cast<QAbstractButton *>(target))
            b->setDown(true);
    }
}

// Builds a control on a stage of colour `bg` with room around it for rings and shadows,
// puts it in the state, and grabs the stage.
QImage shoot(const std::function<QWidget *(QWidget *stage)> &build, int s, const QColor &bg,
             const std::function<QWidget *(QWidget *)> &targetOf = {}, int margin = 24, int width = 0)
{
    // The stage lives on the stack and owns the control as its child, so everything `build` made
    // is destroyed on return. Nothing may keep a pointer to the control afterwards; callers take
    // out what they need, such as its size, inside `targetOf`.
    QWidget stage;
    stage.setAttribute(Qt::WA_DontShowOnScreen, false);
    QPalette pal = stage.palette();
    // Background colour and auto fill go together: the fill paints the Window colour of the
    // palette over the whole stage, so the margin and any see-through part of the control show
    // `bg`.
    pal.setColor(QPalette::Window, bg);
    stage.setPalette(pal);
    stage.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&stage);
    layout->setContentsMargins(margin, margin, margin, margin);
    QWidget *control = build(&stage);
    // With a width the control gets no alignment and fills the cell; without one it sits top left
    // at its preferred size. For width 520 and margin 24 the stage is fixed at 568, which leaves
    // 520 for the control.
    layout->addWidget(control, 0, width > 0 ? Qt::Alignment() : Qt::AlignLeft | Qt::AlignTop);
    if (width > 0)
        stage.setFixedWidth(width + 2 * margin);
    // Not adjustSize(): it caps a window at a share of the (small) offscreen screen.
    stage.resize(stage.sizeHint());
    // Showing the stage and running the events gives the control its final geometry. Before this
    // point width() and height() don't yet hold the laid out values.
    stage.show();
    settle();
    // `targetOf` is called once, after layout and before the state is applied. Callers use that
    // moment both to choose the part that takes the state and to read the size or wait for
    // loading. An empty function means the control itself is the target.
    QWidget *target = targetOf ? targetOf(control) : control;
    applyState(&stage, target, s);
    // Hover eases in over 0.12 s and a touch press springs for 0.5 s: let them settle.
    settle(s & pressed ? 600 : s ? 200 : 0);
    // Asks for one more repaint after the waiting, so that the grab comes after the control has
    // painted its end state.
    stage.update();
    settle();
    return stage.grab().toImage();
}

// Reads the current geometry, so it is only meaningful once the stage has been shown; the callers
// run it from `targetOf` for that reason.
QString sizeText(const QWidget *w) { return QStringLiteral("%1×%2").arg(w->width()).arg(w->height()); }

// Collects the shots of one sheet at a time. begin() starts a sheet, row() opens a row, shot()
// adds to the last row, and end() writes the contact sheet. A shot needs a row before it, since it
// is appended to m_rows.last(). A picture that fails is counted and skipped, and the run goes on
// with the next.
class Gallery {
public:
    explicit Gallery(QString out)
        : m_out(std::move(out))
    {
        // mkpath() creates missing parent folders as well and is content with a folder that
        // already exists, so a second run writes into the same place.
        QDir().mkpath(m_out);
    }

    // Starts a new sheet and drops the rows of the previous one, so end() must have been called
    // for that sheet first. The name serves twice: "studio-inputs" becomes the folder of the
    // single shots and the contact sheet studio-inputs.png next to it.
    void begin(const QString &sheet, const QString &title)
    {
        m_sheet = sheet;
        m_title = title;
        m_rows.clear();
        QDir().mkpath(QDir(m_out).filePath(sheet));
    }

    void row(const QString &title) { m_rows.append(Row{title, {}}); }

    // One control in one state: saved on its own and added to the current row.
    void shot(const QString &file, const QString &caption, const QImage &image)
    {
        // A null image can't be saved or measured. It is reported with sheet and file name and
        // left out of the row, and the failure count makes the program end with an error.
        if (image.isNull()) {
            ++m_failures;
            std::fprintf(stderr, "gallery: no image for %s/%s\n", qPrintable(m_sheet), qPrintable(file));
            return;
        }
        // File names must be unique within a sheet: a second shot with the same name would replace
        // the first PNG, while both would still be counted and appear on the contact sheet.
        const QString path = QDir(m_out).filePath(m_sheet + QLatin1Char('/') + file + QStringLiteral(".png"));
        if (!image.save(path, "PNG")) {
            ++m_failures;
            return;
        }
        ++m_files;
        // Only a picture that reached the disk joins the row, so the contact sheet shows what the
        // folder holds. QImage shares its pixels, so keeping it here doesn't duplicate them.
        m_rows.last().shots.append(Shot{caption, image});
    }

    // Every state of a button made by `make`, in one row.
    void buttonRow(const QString &file, const QString &title, const std::function<StyledButton *(QWidget *)> &make,
                   const QList<int> &states, const QColor &bg = Theme::background())
    {
        // Opens the row itself, so callers go straight from begin() to buttonRow() without calling
        // row().
        row(title);
        // Each state gets a newly made button on its own stage, so a focus, a held press or a
        // running animation can't carry over into the next picture.
        for (int s : states) {
            // Filled by the `targetOf` function during shoot(), after layout. The caption is put
            // together in a later statement, once shoot() has returned; building it earlier would
            // print an empty size.
            QString size;
            const QImage img = shoot(
                [&](QWidget *stage) {
                    StyledButton *b = make(stage);
                    return b;
                },
                s, bg,
                [&](QWidget *w) {
                    size = sizeText(w);
                    return w;
                });
            // File name and caption share the state name: "icon-30" with hover and pressed is
            // saved as icon-30-hover+pressed.png, and its caption adds the measured size of the
            // button.
            shot(file + QLatin1Char('-') + stateName(s), stateName(s) + QStringLiteral(" · ") + size, img);
        }
    }

    // Lays out and saves the contact sheet in two passes over the same rows: the first measures,
    // the second paints. Both must use the same steps, so a change to a gap or a caption height in
    // one has to be made in the other, or pictures run off the sheet.
    void end()
    {
        const QFont titleFont = StudioFont::system(18, QFont::Bold);
        const QFont rowFont = StudioFont::system(12, QFont::DemiBold);
        const QFont captionFont = StudioFont::system(11, QFont::Normal);
        const int gap = 16, captionH = 18, rowTitleW = 190;
        // The height starts at 56, the band for the sheet title, and matches the value `y` starts
        // from in the painting pass.
        int width = 0, height = 56;
        for (const Row &r : std::as_const(m_rows)) {
            // Two pictures of 200 by 90 and 150 by 80 make a row 190 + 216 + 166 = 572 wide and 90
            // + 18 = 108 high. As the only row they give a sheet of 588 by 196: 572 + 16 across,
            // and 56 + 108 + 16 + 16 down. A row without shots adds just the gap.
            int w = rowTitleW, h = 0;
            for (const Shot &s : r.shots) {
                w += s.image.width() + gap;
                h = std::max(h, s.image.height() + captionH);
            }
            width = std::max(width, w);
            height += h + gap;
        }
        width += gap;
        // A new QImage holds undefined pixels, so the fill that follows has to cover all of it.
        // The minimum width of 400 leaves room for the title when the rows are narrow.
        QImage sheet(std::max(width, 400), height + gap, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(0xF4, 0xF4, 0xF2));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Theme::ink());
        p.setFont(titleFont);
        // With a point instead of a rectangle, drawText() takes y as the baseline, so the title
        // stands on 34 inside the band of 56.
        p.drawText(QPointF(gap, 34), m_title);
        int y = 56;
        for (const Row &r : std::as_const(m_rows)) {
            int x = gap, h = 0;
            p.setFont(rowFont);
            p.setPen(Theme::ink());
            // The title wraps in a column 174 wide and 60 high. Pictures with the usual margin of
            // 24 are at least 48 high, and with the caption the row comes to 66 or more, so the
            // title box stays inside its own row.
            p.drawText(QRectF(x, y, rowTitleW - gap, 60), Qt::TextWordWrap, r.title);
            x = rowTitleW;
            for (const Shot &s : r.shots) {
                p.drawImage(x, y, s.image);
                p.setFont(captionFont);
                p.setPen(Theme::muted());
                // The caption baseline is 13 below the picture, within the 18 that captionH
                // reserves, which leaves 5 for the parts of letters below the line. A caption
                // isn't wrapped, so one wider than its picture runs on to the right.
                p.drawText(QPointF(x, y + s.image.height() + 13), s.caption);
                x += s.image.width() + gap;
                h = std::max(h, s.image.height() + captionH);
            }
            y += h + gap;
        }
        // Ends painting while `sheet` is still needed, so that the image is complete and has no
        // active painter when it is saved.
        p.end();
        // The contact sheet counts as a file too, so the total printed at the end is the single
        // pictures plus one for each sheet written.
        if (sheet.save(QDir(m_out).filePath(m_sheet + QStringLiteral(".png")), "PNG"))
            ++m_files;
        else
            ++m_failures;
    }

    int files() const { return m_files; }
    int failures() const { return m_failures; }
    QString out() const { return m_out; }

private:
    QString m_out, m_sheet, m_title;
    // Holds the pictures of the current sheet in memory until the next begin(), since end() can
    // only size the sheet once it knows all of them.
    QList<Row> m_rows;
    // Totals over the whole run: begin() resets the rows but not these, because main() reads them
    // after the last sheet.
    int m_files = 0, m_failures = 0;
};

// A list of int and not of State, because hover | pressed is a combination with no enumerator of
// its own. The order here is the order of the pictures in a row.
const QList<int> studioStates{normal, hover, pressed, hover | pressed, focus, disabled};

void studioButtons(Gallery &g)
{
    g.begin(QStringLiteral("studio-buttons"), QStringLiteral("Studio buttons (PrimaryStyle, SecondaryStyle, StudioIconStyle, StudioMenuChrome)"));
    // Returns a factory, not a button: buttonRow() calls it again for each state. The inner lambda
    // captures by value because it is called after the outer one has returned and its parameters
    // are gone.
    auto primary = [](StudioControlSize size, bool destructive, QString text) {
        return [=](QWidget *parent) {
            auto *b = new StyledButton(PrimaryStyle{size, false}, ButtonLabel{text, QStringLiteral("arrow.right")}, parent);
            b->setDestructive(destructive);
            return b;
        };
    };
    // Same pattern as `primary`, with the symbol left to the caller; the compact row passes none
    // and shows text alone.
    auto secondary = [](StudioControlSize size, bool destructive, QString text, QString symbol = {}) {
        return [=](QWidget *parent) {
            auto *b = new StyledButton(SecondaryStyle{size, false}, ButtonLabel{text, symbol}, parent);
            b->setDestructive(destructive);
            return b;
        };
    };
    g.buttonRow(QStringLiteral("primary-regular"), QStringLiteral("PrimaryStyle regular"),
                primary(StudioControlSize::regular, false, QStringLiteral("Mở màn hình khách")), studioStates);
    g.buttonRow(QStringLiteral("primary-compact"), QStringLiteral("PrimaryStyle compact"),
                primary(StudioControlSize::compact, false, QStringLiteral("Lưu thay đổi")), studioStates);
    g.buttonRow(QStringLiteral("primary-destructive"), QStringLiteral("PrimaryStyle destructive"),
                [](QWidget *parent) {
                    auto *b = new StyledButton(PrimaryStyle{}, ButtonLabel{QStringLiteral("Xóa sự kiện"), QStringLiteral("trash")}, parent);
                    b->setDestructive(true);
                    return b;
                },
                studioStates);
    g.buttonRow(QStringLiteral("secondary-regular"), QStringLiteral("SecondaryStyle regular"),
                secondary(StudioControlSize::regular, false, QStringLiteral("Xuất sự kiện"), QStringLiteral("square.and.arrow.up")),
                studioStates);
    g.buttonRow(QStringLiteral("secondary-compact"), QStringLiteral("SecondaryStyle compact"),
                secondary(StudioControlSize::compact, false, QStringLiteral("Đổi ảnh nền")), studioStates);
    g.buttonRow(QStringLiteral("secondary-destructive"), QStringLiteral("SecondaryStyle destructive"),
                secondary(StudioControlSize::regular, true, QStringLiteral("Xóa lượt chụp"), QStringLiteral("trash")),
                studioStates);
    g.buttonRow(QStringLiteral("icon-30"), QStringLiteral("StudioIconStyle 30"),
                [](QWidget *parent) { return new StyledButton(StudioIconStyle{30}, ButtonLabel{{}, QStringLiteral("xmark")}, parent); },
                studioStates);
    g.buttonRow(QStringLiteral("icon-36-destructive"), QStringLiteral("StudioIconStyle 36 destructive"),
                [](QWidget *parent) {
                    auto *b = new StyledButton(StudioIconStyle{36}, ButtonLabel{{}, QStringLiteral("trash")}, parent);
                    b->setDestructive(true);
                    return b;
                },
                studioStates);
    g.buttonRow(QStringLiteral("menu-regular"), QStringLiteral("StudioMenuChrome regular (never pressed)"),
                [](QWidget *parent) { return new StyledButton(StudioMenuChrome{}, QStringLiteral("Khổ giấy: 4 × 6 in"), parent); },
                studioStates);
    // The compact row leaves out the two pressed states, which the regular row above already
    // covers.
    g.buttonRow(QStringLiteral("menu-compact"), QStringLiteral("StudioMenuChrome compact"),
                [](QWidget *parent) { return new StyledButton(StudioMenuChrome{StudioControlSize::compact}, QStringLiteral("Máy in chính"), parent); },
                {normal, hover, focus, disabled});

    // Expanding buttons at a fixed offered width: full width, then a too long label truncated.
    g.row(QStringLiteral("expands true (220 offered) / false"));
    // Two settings by two labels give four pictures. The short label shows whether the button
    // grows to the offered width, the long one what happens when the text needs more than that.
    for (bool expands : {true, false}) {
        for (const QString &text : {QStringLiteral("Mở"), QStringLiteral("Đồng bộ toàn bộ album sự kiện lên đám mây")}) {
            QString size;
            const QImage img = shoot(
                [&](QWidget *stage) {
                    // The box stands for the parent that offers the width. It has no margins of
                    // its own, so all 220 reach the button, and it is what shoot() lays out and
                    // shows.
                    auto *box = new QWidget(stage);
                    // An expanding button fills the 220 offered; the other keeps its own width.
                    if (expands)
                        box->setFixedWidth(220);
                    auto *l = new QVBoxLayout(box);
                    l->setContentsMargins(0, 0, 0, 0);
                    auto *b = new StyledButton(PrimaryStyle{StudioControlSize::regular, expands}, text, box);
                    // Without an alignment the layout stretches the button across the box; with
                    // AlignLeft the button keeps its preferred width.
                    l->addWidget(b, 0, expands ? Qt::Alignment() : Qt::AlignLeft);
                    return box;
                },
                normal, Theme::background(),
                [&](QWidget *w) {
                    // Measures the button inside the box and not the box, whose width is fixed at
                    // 220 in the expanding case and would say nothing about the button.
                    size = sizeText(w->findChild<StyledButton *>());
                    return w;
                });
            // In the file name the flag becomes 1 or 0 and the label is told apart by its length
            // in UTF-16 units. Two labels of equal length would overwrite each other, so a new one
            // needs a different length.
            g.shot(QStringLiteral("expands-%1-%2").arg(expands).arg(text.size()),
                   QStringLiteral("expands %1 · %2").arg(expands ? u"true" : u"false").arg(size), img);
        }
    }
    g.end();
}

void tabsAndNavigation(Gallery &g)
{
    g.begin(QStringLiteral("studio-tabs-navigation"), QStringLiteral("StudioTabStyle and StudioNavigationStyle"));
    // Tabs skip the combined hover | pressed picture that the button sheet has. The navigation
    // rows further down use a shorter list still, without the disabled state.
    const QList<int> tabStates{normal, hover, pressed, focus, disabled};
    // The four tab rows go through the combinations of the first two flags, selected and compact;
    // the third stays false in all of them.
    g.buttonRow(QStringLiteral("tab"), QStringLiteral("StudioTabStyle"),
                [](QWidget *p) { return new StyledButton(StudioTabStyle{false, false, false}, QStringLiteral("Khung ảnh"), p); },
                tabStates);
    g.buttonRow(QStringLiteral("tab-selected"), QStringLiteral("StudioTabStyle selected"),
                [](QWidget *p) { return new StyledButton(StudioTabStyle{true, false, false}, QStringLiteral("Khung ảnh"), p); },
                tabStates);
    g.buttonRow(QStringLiteral("tab-compact"), QStringLiteral("StudioTabStyle compact"),
                [](QWidget *p) { return new StyledButton(StudioTabStyle{false, true, false}, QStringLiteral("Môi"), p); },
                tabStates);
    g.buttonRow(QStringLiteral("tab-compact-selected"), QStringLiteral("StudioTabStyle compact selected"),
                [](QWidget *p) { return new StyledButton(StudioTabStyle{true, true, false}, QStringLiteral("Môi"), p); },
                tabStates);
    auto nav = [](bool selected, QString text, QString symbol) {
        return [=](QWidget *p) {
            auto *b = new StyledButton(StudioNavigationStyle{selected}, ButtonLabel{text, symbol, 10}, p);
            // Font, inner margins and the width of 200 are set on the button here and not through
            // the style, so the pictures show the style in the dimensions chosen by this factory.
            b->setFont(StudioFont::system(13, QFont::DemiBold));
            b->setContentsMargins(12, 10, 12, 10);
            b->setFixedWidth(200);
            return b;
        };
    };
    const QList<int> navStates{normal, hover, pressed, focus};
    // The last argument replaces the default light background, so the stage around the button has
    // the sidebar colour as well.
    g.buttonRow(QStringLiteral("nav"), QStringLiteral("StudioNavigationStyle (dark sidebar)"),
                nav(false, QStringLiteral("Sự kiện"), QStringLiteral("calendar")), navStates, Theme::sidebar());
    g.buttonRow(QStringLiteral("nav-selected"), QStringLiteral("StudioNavigationStyle selected"),
                nav(true, QStringLiteral("Khung & bố cục"), QStringLiteral("square.3.layers.3d")), navStates, Theme::sidebar());
    g.end();
}

void surfaces(Gallery &g)
{
    g.begin(QStringLiteral("studio-surfaces"), QStringLiteral("Card, Pill, SectionHeading"));
    g.row(QStringLiteral("SectionHeading"));
    // The second subtitle is empty on purpose, and isEmpty() then chooses the file name and
    // caption. Both are offered 520, so the two headings can be compared at the same width on a
    // stage of 568.
    for (const QString &subtitle : {QStringLiteral("Mọi thứ khách cần trước khi bắt đầu chụp: máy ảnh, khung, máy in."), QString()}) {
        QString size;
        const QImage img = shoot([&](QWidget *stage) { return new SectionHeading(QStringLiteral("Tổng quan sự kiện"), subtitle, stage); },
                                 normal, Theme::background(),
                                 [&](QWidget *w) {
                                     size = sizeText(w);
                                     return w;
                                 },
                                 24, 520);
        g.shot(subtitle.isEmpty() ? QStringLiteral("heading-title-only") : QStringLiteral("heading"),
               (subtitle.isEmpty() ? QStringLiteral("no subtitle · ") : QStringLiteral("with subtitle · ")) + size, img);
    }
    g.row(QStringLiteral("Pill"));
    // A width of 0 means that the pill keeps its preferred width. Only the long label sets one, to
    // show how a pill handles text that doesn't fit in 160.
    struct PillCase {
        QString text;
        QColor color;
        int width;
    };
    const QList<PillCase> pills{{QStringLiteral("Sẵn sàng"), Theme::green(), 0},
                                {QStringLiteral("Chưa kết nối máy ảnh"), Theme::danger(), 0},
                                {QStringLiteral("Đang in 2 bản"), Theme::accent(), 0},
                                {QStringLiteral("Giấy còn ít: hãy nạp thêm giấy vào máy in"), Theme::muted(), 160}};
    for (const PillCase &c : pills) {
        QString size;
        const QImage img = shoot(
            [&](QWidget *stage) {
                auto *pill = new Pill(c.text, c.color, stage);
                if (c.width)
                    pill->setFixedWidth(c.width);
                return pill;
            },
            normal, Theme::background(),
            [&](QWidget *w) {
                size = sizeText(w);
                return w;
            });
        // color.name() has the form #rrggbb and mid(1) drops the #, which leaves a usable file
        // name. The colour is the only thing that tells these files apart, so each case needs a
        // colour of its own.
        g.shot(QStringLiteral("pill-%1").arg(c.color.name().mid(1)), size, img);
    }
    g.row(QStringLiteral("Card"));
    {
        QString size;
        const QImage img = shoot(
            [&](QWidget *stage) {
                // The content is created without a parent and handed to the card once it is
                // filled. The widgets inside need no parent either, because the layout installed
                // on `content` adopts those added to it.
                auto *content = new QWidget;
                auto *l = new QVBoxLayout(content);
                l->setContentsMargins(0, 0, 0, 0);
                l->setSpacing(12);
                l->addWidget(new SectionHeading(QStringLiteral("Máy in"), QStringLiteral("DNP DS620 · giấy 4 × 6 in")));
                // The stretch at the end takes up the spare width, so the pill stays at its own
                // size on the left. The pill gets its parent when the row is added to the outer
                // layout.
                auto *row = new QHBoxLayout;
                row->setSpacing(10);
                row->addWidget(new Pill(QStringLiteral("Sẵn sàng"), Theme::green()));
                row->addStretch();
                l->addLayout(row);
                auto *buttons = new QHBoxLayout;
                buttons->setSpacing(10);
                buttons->addWidget(new StyledButton(PrimaryStyle{}, QStringLiteral("In thử")));
                buttons->addWidget(new StyledButton(SecondaryStyle{}, QStringLiteral("Cài đặt in")));
                buttons->addStretch();
                l->addLayout(buttons);
                // The card is fixed at 420 wide and shot with a margin of 32 instead of the
                // default 24, which gives a stage 484 wide.
                auto *card = new Card(content, stage);
                card->setFixedWidth(420);
                return card;
            },
            normal, Theme::background(),
            [&](QWidget *w) {
                size = sizeText(w);
                return w;
            },
            32);
        g.shot(QStringLiteral("card"), QStringLiteral("card · ") + size, img);
    }
    g.end();
}

void inputs(Gallery &g)
{
    g.begin(QStringLiteral("studio-inputs"), QStringLiteral("StudioSegmentedPicker, StudioSlider, StudioTextFieldStyle"));
    // The values 0 to 4 equal the positions in the list. The focus case depends on this, because
    // it uses its selection as an index into the picker's segments.
    const QList<StudioSegment> options{StudioSegment::of(0, QStringLiteral("Da")), StudioSegment::of(1, QStringLiteral("Mắt")),
                                       StudioSegment::of(2, QStringLiteral("Môi")), StudioSegment::of(3, QStringLiteral("Trang điểm")),
                                       StudioSegment::of(4, QStringLiteral("Gương mặt"))};
    // One picker picture. A width of 0 keeps the preferred width, and `selection` is a QVariant
    // because segments are matched by value.
    struct PickerCase {
        QString file, caption;
        bool compact, equal;
        QVariant selection;
        int width;
        int state;
    };
    // The case with selection 9 matches none of the values 0 to 4 and shows a picker with nothing
    // chosen. Its state is normal, so 9 is never used as an index.
    const QList<PickerCase> pickers{
        {QStringLiteral("picker"), QStringLiteral("regular"), false, false, 1, 0, normal},
        {QStringLiteral("picker-compact"), QStringLiteral("compact"), true, false, 1, 0, normal},
        {QStringLiteral("picker-equal"), QStringLiteral("equal widths, 520 wide"), false, true, 3, 520, normal},
        {QStringLiteral("picker-focus"), QStringLiteral("focused segment"), false, false, 2, 0, focus},
        {QStringLiteral("picker-none"), QStringLiteral("selection matches nothing"), false, false, 9, 0, normal},
        {QStringLiteral("picker-disabled"), QStringLiteral("disabled"), false, false, 1, 0, disabled},
    };
    g.row(QStringLiteral("StudioSegmentedPicker"));
    for (const PickerCase &c : pickers) {
        QString size;
        const QImage img = shoot(
            [&](QWidget *stage) {
                auto *picker = new StudioSegmentedPicker(QStringLiteral("Nhóm làm đẹp"), options, c.selection, stage);
                picker->setCompact(c.compact);
                picker->setEqualWidths(c.equal);
                if (c.width)
                    picker->setFixedWidth(c.width);
                return picker;
            },
            c.state, Theme::background(),
            [&](QWidget *w) {
                size = sizeText(w);
                auto *picker = static_cast<StudioSegmentedPicker *>(w);
                // Focus goes to one segment and not to the picker as a whole: selection 2 picks
                // the third one. The other states, disabled among them, apply to the entire
                // picker. The cast gives both branches of the conditional the same type.
                return c.state == focus ? static_cast<QWidget *>(picker->segments().at(c.selection.toInt())) : w;
            });
        g.shot(c.file, c.caption + QStringLiteral(" · ") + size, img);
    }
    g.row(QStringLiteral("StudioSlider (240 wide)"));
    // An empty `step` stands for a continuous slider. The range is 0 to 1 in all cases, so `value`
    // is also the fraction of the track.
    struct SliderCase {
        QString file, caption;
        std::optional<double> step;
        double value;
        int state;
    };
    for (const SliderCase &c : QList<SliderCase>{{QStringLiteral("slider"), QStringLiteral("continuous 0.5"), std::nullopt, 0.5, normal},
                                                 {QStringLiteral("slider-step"), QStringLiteral("step 0.1 at 0.3"), 0.1, 0.3, normal},
                                                 {QStringLiteral("slider-focus"), QStringLiteral("focused"), std::nullopt, 0.75, focus},
                                                 {QStringLiteral("slider-disabled"), QStringLiteral("disabled"), std::nullopt, 0.25, disabled}}) {
        QString size;
        const QImage img = shoot(
            [&](QWidget *stage) {
                auto *slider = new StudioSlider(QStringLiteral("Độ sáng"), 0, 1, c.step, stage);
                // The value is set after construction, before the stage is shown, so the first
                // layout and painting already have the knob in its place.
                slider->setValue(c.value);
                slider->setFixedWidth(240);
                return slider;
            },
            c.state, Theme::background(),
            [&](QWidget *w) {
                size = sizeText(w);
                return w;
            });
        g.shot(c.file, c.caption + QStringLiteral(" · ") + size, img);
    }
    g.row(QStringLiteral("StudioTextFieldStyle (260 wide)"));
    struct FieldCase {
        QString file, caption, text;
        int state;
    };
    for (const FieldCase &c : QList<FieldCase>{{QStringLiteral("field-empty"), QStringLiteral("placeholder"), QString(), normal},
                                               {QStringLiteral("field"), QStringLiteral("text"), QStringLiteral("Đám cưới Hà & Phúc"), normal},
                                               {QStringLiteral("field-focus"), QStringLiteral("focused"), QStringLiteral("Tiệc tất niên 2026"), focus},
                                               {QStringLiteral("field-disabled"), QStringLiteral("disabled"), QStringLiteral("Sảnh Hoa Sen"), disabled}}) {
        QString size;
        const QImage img = shoot(
            [&](QWidget *stage) {
                auto *field = new QLineEdit(stage);
                StudioTextFieldStyle::apply(field);
                // Every field gets the placeholder, but QLineEdit shows it only while the text is
                // empty, so it appears in the first case alone.
                field->setPlaceholderText(QStringLiteral("Tên sự kiện"));
                field->setText(c.text);
                field->setFixedWidth(260);
                return field;
            },
            c.state, Theme::background(),
            [&](QWidget *w) {
                size = sizeText(w);
                return w;
            });
        g.shot(c.file, c.caption + QStringLiteral(" · ") + size, img);
    }
    g.end();
}

// The bound editors, each over a value of its own kept in a shared cell.
void boundEditors(Gallery &g)
{
    g.begin(QStringLiteral("studio-bound-editors"),
            QStringLiteral("StudioSwitch, StudioStepper, StudioBoundCheckBox, StudioPicker, StudioDatePicker, "
                           "StudioBoundTextField"));
    // Wraps the usual steps for a control that takes the state itself: shoot, measure, save. It
    // captures by reference, which works because shoot() has finished with all its functions
    // before the call returns.
    auto shootEditor = [&](const QString &file, const QString &caption, int state,
                           const std::function<QWidget *(QWidget *)> &make) {
        QString size;
        const QImage img = shoot(make, state, Theme::background(), [&](QWidget *w) {
            size = sizeText(w);
            return w;
        });
        g.shot(file, caption + QStringLiteral(" · ") + size, img);
    };
    // Each call makes a new cell, so two editors never share a value and the state of one picture
    // can't show up in another.
    auto flag = [](bool on) { return Binding<bool>::stored(std::make_shared<bool>(on)); };
    g.row(QStringLiteral("StudioSwitch"));
    // One switch picture. The cases cover both sizes in both positions, and one of them has no
    // title, to show the switch alone.
    struct SwitchCase {
        QString file, caption, title;
        bool on;
        StudioSwitch::Size size;
        int state;
    };
    for (const SwitchCase &c : QList<SwitchCase>{
             {QStringLiteral("switch-on"), QStringLiteral("regular, on"), QStringLiteral("Âm thanh chụp"), true, StudioSwitch::Size::regular, normal},
             {QStringLiteral("switch-off"), QStringLiteral("regular, off"), QStringLiteral("Âm thanh chụp"), false, StudioSwitch::Size::regular, normal},
             {QStringLiteral("switch-focus"), QStringLiteral("focused"), QStringLiteral("Lật ảnh"), true, StudioSwitch::Size::regular, focus},
             {QStringLiteral("switch-disabled"), QStringLiteral("disabled"), QStringLiteral("Lật ảnh"), true, StudioSwitch::Size::regular, disabled},
             {QStringLiteral("switch-mini-on"), QStringLiteral("mini, on, no title"), QString(), true, StudioSwitch::Size::mini, normal},
             {QStringLiteral("switch-mini-off"), QStringLiteral("mini, off"), QStringLiteral("Làm mịn da"), false, StudioSwitch::Size::mini, normal}}) {
        shootEditor(c.file, c.caption, c.state,
                    [&](QWidget *stage) { return new StudioSwitch(c.title, flag(c.on), {}, c.size, stage); });
    }
    g.row(QStringLiteral("StudioStepper"));
    struct StepperCase {
        QString file, caption;
        qint64 value;
        int state;
    };
    // The range passed below is 0 to 2000. So 120 lies inside it, 0 sits on the lower end, and
    // 2150 starts above the upper end to show how the stepper presents a value it would not reach
    // by stepping.
    for (const StepperCase &c : QList<StepperCase>{{QStringLiteral("stepper"), QStringLiteral("in range"), 120, normal},
                                                   {QStringLiteral("stepper-bottom"), QStringLiteral("at the bottom"), 0, normal},
                                                   {QStringLiteral("stepper-above"), QStringLiteral("above the top"), 2150, normal},
                                                   {QStringLiteral("stepper-disabled"), QStringLiteral("disabled"), 40, disabled}}) {
        shootEditor(c.file, c.caption, c.state, [&](QWidget *stage) {
            // The function turns the number into the label, so the text shown comes from the bound
            // value and not from a title fixed here.
            return new StudioStepper([](qint64 v) { return QStringLiteral("Còn lại: ") + QString::number(v) + QStringLiteral(" tờ"); },
                                     Binding<qint64>::stored(std::make_shared<qint64>(c.value)), {}, 0, 2000, 10, stage);
        });
    }
    g.row(QStringLiteral("Checkbox, picker, date, text"));
    shootEditor(QStringLiteral("checkbox-on"), QStringLiteral("checkbox on"), normal, [&](QWidget *stage) {
        return new StudioBoundCheckBox(QStringLiteral("In tràn lề (Borderless)"), flag(true), {}, stage);
    });
    shootEditor(QStringLiteral("checkbox-off"), QStringLiteral("checkbox off"), normal, [&](QWidget *stage) {
        return new StudioBoundCheckBox(QStringLiteral("Tự động in khi khách hoàn tất chụp"), flag(false), {}, stage);
    });
    const QList<StudioSegment> networks{StudioSegment::of(QString(), QStringLiteral("Tự động chọn")),
                                        StudioSegment::of(QStringLiteral("wlp2s0"), QStringLiteral("wlp2s0 · 192.168.1.20"))};
    shootEditor(QStringLiteral("picker"), QStringLiteral("picker"), normal, [&](QWidget *stage) {
        auto *picker = new StudioPicker(Binding<QString>::stored(std::make_shared<QString>(QStringLiteral("wlp2s0"))), {},
                                        networks, stage);
        picker->setFixedWidth(240);
        return picker;
    });
    // "eth9" equals neither of the two listed values, so this picture shows the picker when its
    // bound value has no matching entry. The width of 240 is the same as in the picture before,
    // for comparison.
    shootEditor(QStringLiteral("picker-none"), QStringLiteral("picker, value not listed"), normal, [&](QWidget *stage) {
        auto *picker = new StudioPicker(Binding<QString>::stored(std::make_shared<QString>(QStringLiteral("eth9"))), {},
                                        networks, stage);
        picker->setFixedWidth(240);
        return picker;
    });
    shootEditor(QStringLiteral("date"), QStringLiteral("date"), normal, [&](QWidget *stage) {
        // A fixed day and hour instead of the current time keeps the picture the same from one run
        // to the next.
        const Timestamp day = Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 27), QTime(18, 0)));
        return new StudioDatePicker(Binding<Timestamp>::stored(std::make_shared<Timestamp>(day)), {}, stage);
    });
    shootEditor(QStringLiteral("text-field"), QStringLiteral("text field"), normal, [&](QWidget *stage) {
        auto *field = new StudioBoundTextField(
            Binding<QString>::stored(std::make_shared<QString>(QStringLiteral("Booth Wi-Fi"))), {}, stage);
        field->setPlaceholderText(QStringLiteral("Tên Wi-Fi để hướng dẫn khách"));
        field->setFixedWidth(260);
        return field;
    });
    g.end();
}

void touch(Gallery &g)
{
    g.begin(QStringLiteral("touch-buttons"), QStringLiteral("TouchPrimaryStyle, TouchSecondaryStyle, TouchRoundButtonStyle"));
    // Hover is left out, since a finger doesn't hover over a touch screen, and so is the focus
    // state.
    const QList<int> states{normal, pressed, disabled};
    // The pressed shots show the spring's end: 0.98 (round 0.96) of the size.
    qApp->setProperty(StudioMotion::reduceMotionProperty, false);
    g.buttonRow(QStringLiteral("primary"), QStringLiteral("TouchPrimaryStyle (accent, minHeight 64)"),
                [](QWidget *p) { return new StyledButton(TouchPrimaryStyle{std::nullopt, 64}, ButtonLabel{QStringLiteral("BẮT ĐẦU CHỤP"), QStringLiteral("camera.fill"), 10}, p); },
                states);
    // This row passes a colour, where the one above passes std::nullopt and gets the accent
    // colour, so the two show the chosen colour next to the default one.
    g.buttonRow(QStringLiteral("primary-green"), QStringLiteral("TouchPrimaryStyle (green, minHeight 56)"),
                [](QWidget *p) { return new StyledButton(TouchPrimaryStyle{Theme::green(), 56}, QStringLiteral("In ảnh ngay"), p); },
                states);
    g.buttonRow(QStringLiteral("secondary"), QStringLiteral("TouchSecondaryStyle (minHeight 56)"),
                [](QWidget *p) { return new StyledButton(TouchSecondaryStyle{56}, ButtonLabel{QStringLiteral("Chụp lại"), QStringLiteral("arrow.counterclockwise"), 8}, p); },
                states);
    g.buttonRow(QStringLiteral("round"), QStringLiteral("TouchRoundButtonStyle (56, white, ink)"),
                [](QWidget *p) { return new StyledButton(TouchRoundButtonStyle{56, Qt::white, Theme::ink()}, ButtonLabel{{}, QStringLiteral("xmark")}, p); },
                states);
    g.buttonRow(QStringLiteral("round-accent"), QStringLiteral("TouchRoundButtonStyle (72, accent, white)"),
                [](QWidget *p) { return new StyledButton(TouchRoundButtonStyle{72, Theme::accent(), Qt::white}, ButtonLabel{{}, QStringLiteral("arrow.right")}, p); },
                states);
    // Back to the setting main() made, for the row below and for the sheets that come after this
    // one. With reduced motion the pressed picture should have the same size as the normal one.
    qApp->setProperty(StudioMotion::reduceMotionProperty, true);
    g.buttonRow(QStringLiteral("primary-reduced"), QStringLiteral("TouchPrimaryStyle, reduced motion (no shrink)"),
                [](QWidget *p) { return new StyledButton(TouchPrimaryStyle{std::nullopt, 64}, QStringLiteral("TIẾP TỤC"), p); },
                {normal, pressed});
    g.end();
}

void keyboard(Gallery &g)
{
    g.begin(QStringLiteral("virtual-keyboard"), QStringLiteral("VirtualKeyboardView"));
    // `width` is the width offered to the keyboard, 0 for none. `pressedKey` is the object name of
    // the key to hold down; when it is empty the keyboard is shown at rest.
    struct KeyboardCase {
        QString file, caption;
        int width;
        QString pressedKey;
    };
    for (const KeyboardCase &c : QList<KeyboardCase>{{QStringLiteral("keyboard"), QStringLiteral("natural size"), 0, {}},
                                                     {QStringLiteral("keyboard-pressed"), QStringLiteral("key \"H\" held"), 0, QStringLiteral("key.H")},
                                                     {QStringLiteral("keyboard-720"), QStringLiteral("offered 720 (stays 578 wide)"), 720, {}}}) {
        // Every case has a row of its own, with the description as row title, because a keyboard
        // is wide and three side by side would stretch the sheet. The caption is then just the
        // size.
        g.row(c.caption);
        QString size;
        // A new text for each case, held by a shared pointer that the view's binding is made from.
        auto text = std::make_shared<QString>(QStringLiteral("NGUYỄN THỊ HỒNG"));
        const QImage img = shoot(
            [&](QWidget *stage) { return new VirtualKeyboardView(Binding<QString>::stored(text), [] {}, VirtualKeyboardView::standardRows(), stage); },
            c.pressedKey.isEmpty() ? normal : pressed, Theme::background(),
            [&](QWidget *w) {
                size = sizeText(w);
                if (c.pressedKey.isEmpty())
                    return w;
                // Returns the key, so that the press lands on a button and not on the keyboard
                // around it. The size was read from the whole view just before. The key has to
                // exist under this object name, because applyState() uses the target without
                // testing it.
                return static_cast<QWidget *>(w->findChild<QAbstractButton *>(c.pressedKey));
            },
            24, c.width);
        g.shot(c.file, size, img);
    }
    g.end();
}

void brand(Gallery &g, const QString &resources)
{
    g.begin(QStringLiteral("brand-media"), QStringLiteral("BrandSymbol, StudioBrand, MiniSessionThumbnail, AnimatedImageView"));
    // Called twice, before and after the marks exist, and `suffix` keeps the files of the two
    // calls apart. Each call adds five pictures: two sizes on two backgrounds, then the
    // StudioBrand.
    auto brandRow = [&](const QString &suffix, const QString &title) {
        g.row(title);
        for (qreal size : {32.0, 64.0}) {
            for (const QColor &bg : {Theme::background(), Theme::sidebar()}) {
                const QImage img = shoot(
                    [&](QWidget *stage) {
                        auto *symbol = new BrandSymbol(size, false, stage);
                        QPalette pal = symbol->palette();
                        // The symbol takes its colour from the palette, so the WindowText colour
                        // is chosen to stand out from the background: white on the sidebar colour,
                        // ink on the light one.
                        pal.setColor(QPalette::WindowText, bg == Theme::sidebar() ? QColor(Qt::white) : Theme::ink());
                        symbol->setPalette(pal);
                        return symbol;
                    },
                    normal, bg);
                // The name carries the suffix, the size and the background, all three of which are
                // needed: size and background alone would let the second call replace the pictures
                // of the first.
                g.shot(QStringLiteral("symbol-%1-%2-%3").arg(suffix).arg(int(size)).arg(bg.name().mid(1)),
                       QStringLiteral("%1 pt").arg(int(size)), img);
            }
        }
        const QImage lockup = shoot(
            [&](QWidget *stage) {
                auto *b = new StudioBrand(220, stage);
                QPalette pal = b->palette();
                pal.setColor(QPalette::WindowText, Qt::white);
                b->setPalette(pal);
                return b;
            },
            normal, Theme::sidebar());
        g.shot(QStringLiteral("studio-brand-") + suffix, QStringLiteral("StudioBrand 220"), lockup);
    };
    // Without a Brand folder: the "camera.fill" fallback.
    QDir(resources).removeRecursively();
    brandRow(QStringLiteral("fallback"), QStringLiteral("No Brand folder (fallback symbol)"));

    g.row(QStringLiteral("MiniSessionThumbnail (120 × 90)"));
    // The sample photo, clip and animation are written below the output folder and stay there
    // after the run. They aren't added to the file count, which covers only the PNG pictures.
    const QString media = QDir(g.out()).filePath(QStringLiteral("media"));
    QDir().mkpath(media);
    // At 1200 by 900 the photo has the same 4:3 shape as the 120 by 90 tile, a tenth of the size,
    // so the whole picture fits the tile without distortion or cropping.
    QImage photo(1200, 900, QImage::Format_RGB32);
    {
        QPainter p(&photo);
        QLinearGradient grad(0, 0, 1200, 900);
        grad.setColorAt(0, QColor(0xF2, 0x9E, 0x7A));
        grad.setColorAt(1, QColor(0x6B, 0x4C, 0x9A));
        p.fillRect(photo.rect(), grad);
        p.setBrush(QColor(255, 255, 255, 90));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(600, 450), 260, 260);
    }
    const QString photoPath = QDir(media).filePath(QStringLiteral("photo.jpg"));
    photo.save(photoPath, "JPEG", 90);
    const QString clipPath = QDir(media).filePath(QStringLiteral("clip.mp4"));
    TestMedia::Clip clip;
    clip.width = 320;
    clip.height = 180;
    clip.frames = 6;
    // Draws frame n at the size asked for. The number shown is n + 1, so the first frame reads 1
    // and the picture of the tile tells which frame was taken.
    clip.draw = [](int n, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor(0x37, 0x76, 0x5C));
        QPainter p(&img);
        p.setPen(Qt::white);
        p.setFont(StudioFont::system(28, QFont::Bold));
        p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("Lời chúc %1").arg(n + 1));
        return img;
    };
    TestMedia::writeClip(clipPath, clip);
    struct TileCase {
        QString file, caption;
        CaptureMode mode;
        QString output;
    };
    // The third case names none.jpg, which is never written, to show the tile for a session whose
    // file can't be found.
    for (const TileCase &c : QList<TileCase>{{QStringLiteral("tile-photo"), QStringLiteral("photo session"), CaptureMode::photo, photoPath},
                                             {QStringLiteral("tile-video"), QStringLiteral("guestbook session (first frame)"), CaptureMode::guestbook, clipPath},
                                             {QStringLiteral("tile-missing"), QStringLiteral("missing file (indicator)"), CaptureMode::photo, QDir(media).filePath(QStringLiteral("none.jpg"))}}) {
        const QImage img = shoot(
            [&](QWidget *stage) {
                auto *tile = new MiniSessionThumbnail(stage);
                tile->setFixedSize(120, 90);
                tile->setSession(QUuid::createUuid(), c.mode, c.output);
                return tile;
            },
            normal, Theme::panel(),
            [&](QWidget *w) {
                auto *tile = static_cast<MiniSessionThumbnail *>(w);
                QElapsedTimer t;
                t.start();
                // The tile loads in the background, so the events are run until it reports that it
                // has finished. This happens in `targetOf`, the last point before the picture is
                // taken. After 5 seconds the wait gives up and the tile is shot as it stands.
                while (tile->isLoading() && t.elapsed() < 5000)
                    settle(10);
                return w;
            });
        g.shot(c.file, c.caption, img);
    }

    g.row(QStringLiteral("AnimatedImageView (240 × 160, first frame)"));
    // Four frames with hues 0, 80, 160 and 240 and a number on each, so it is plain from colour
    // and text which frame the view shows.
    QList<QImage> frames;
    for (int i = 0; i < 4; ++i) {
        QImage f(300, 200, QImage::Format_RGB32);
        f.fill(QColor::fromHsv(i * 80, 160, 230));
        QPainter p(&f);
        p.setPen(Qt::white);
        p.setFont(StudioFont::system(40, QFont::Bold));
        p.drawText(f.rect(), Qt::AlignCenter, QStringLiteral("GIF %1").arg(i + 1));
        frames.append(f);
    }
    const QString gifPath = QDir(media).filePath(QStringLiteral("animation.gif"));
    TestMedia::writeGif(gifPath, frames, 20);
    {
        const QImage img = shoot(
            [&](QWidget *stage) {
                // The frames are 300 by 200 and the view 240 by 160, both 3:2, so a frame scaled
                // by 0.8 fills the view exactly.
                auto *view = new AnimatedImageView(gifPath, stage);
                view->setFixedSize(240, 160);
                return view;
            },
            normal, Theme::panel());
        g.shot(QStringLiteral("animated-gif"), QStringLiteral("fit, aspect kept"), img);
    }

    // With marks in the Brand folder (made here; the real marks come from outside).
    QDir().mkpath(QDir(resources).filePath(QStringLiteral("Brand")));
    QImage mark(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    // Starts from full transparency, so the corners outside the circle let the light and the dark
    // stage show through.
    mark.fill(Qt::transparent);
    {
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient grad(0, 0, 1024, 1024);
        grad.setColorAt(0, Theme::peach());
        grad.setColorAt(1, Theme::accent());
        p.setBrush(grad);
        p.setPen(Qt::NoPen);
        // A circle 896 wide placed at 64 ends at 960, which leaves a border of 64 on all sides of
        // the 1024 square.
        p.drawEllipse(QRectF(64, 64, 896, 896));
        p.setPen(Qt::white);
        p.setFont(StudioFont::system(520, QFont::Bold));
        p.drawText(mark.rect(), Qt::AlignCenter, QStringLiteral("T"));
    }
    mark.save(QDir(resources).filePath(QStringLiteral("Brand/Symbol.png")));
    mark.save(QDir(resources).filePath(QStringLiteral("Brand/AppIcon1024.png")));
    // Comes after both marks are saved and before the second brandRow(), because the first call
    // has already asked for the marks while there were none.
    BrandAssets::forgetForTesting();
    brandRow(QStringLiteral("marks"), QStringLiteral("Brand folder with Symbol.png (a stand-in mark)"));
    g.end();
}

// The print artwork showcase on the dark panels that show it, wide and tall. A host lays
// out a frame and lets the showcase follow it; the showcase reaches past the frame (shown
// dashed) with its glow, ring and shadow.
void printArtwork(Gallery &g)
{
    g.begin(QStringLiteral("artwork"), QStringLiteral("StudioPrintArtwork"));
    g.row(QStringLiteral("following a frame (dashed) on the sidebar colour"));
    // A wide and a tall frame, named by their size in the files. QSize(520, 560) is higher than it
    // is wide and QSize(800, 400) is twice as wide as high.
    for (const QSize size : {QSize(520, 560), QSize(800, 400)}) {
        // The margin around the frame is what the showcase needs outside it plus 24, so glow, ring
        // and shadow end inside the picture with some of the panel still visible.
        const int room = StudioPrintArtwork::overflow(QSizeF(size)) + 24;
        // Built by hand instead of with shoot(), because the picture needs two siblings: a frame
        // placed by the layout, and a showcase that lies outside the layout and takes its position
        // from the frame.
        QWidget host;
        QPalette pal = host.palette();
        pal.setColor(QPalette::Window, Theme::sidebar());
        host.setPalette(pal);
        host.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(room, room, room, room);
        auto *frame = new QWidget(&host);
        frame->setFixedSize(size);
        layout->addWidget(frame);
        // A child of the host but never added to the layout. It is given the frame to follow
        // before the host is shown, so it is in place when layout has run.
        auto *artwork = new StudioPrintArtwork(&host);
        artwork->follow(frame);
        // The frame plus the margin on both sides in each direction, which is exactly what the
        // layout needs to keep the frame at its fixed size.
        host.resize(size + QSize(2 * room, 2 * room));
        host.show();
        settle();
        QImage img = host.grab().toImage();
        {
            // The dashed outline is drawn on the grabbed picture and not on a widget, so it lies
            // on top of the showcase and has no effect on it. The block closes the painter before
            // the image is passed on.
            QPainter p(&img);
            QPen dashed(Theme::withOpacity(Qt::white, 0.55), 1, Qt::DashLine);
            p.setPen(dashed);
            // geometry() is in host coordinates, the same as those of the picture at one pixel per
            // point. Moving the edges in by half a pixel puts the 1 wide pen on pixel centres: a
            // frame 520 wide at x gets lines at x + 0.5 and x + 519.5, on its outermost pixels.
            p.drawRect(QRectF(frame->geometry()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        g.shot(QStringLiteral("showcase-%1x%2").arg(size.width()).arg(size.height()),
               QStringLiteral("%1 × %2 frame, reaching %3 past it").arg(size.width()).arg(size.height())
                   .arg(StudioPrintArtwork::overflow(size)),
               img);
    }
    g.end();
}

} // namespace

// The offscreen platform reports each window it cannot size; the gallery needs no such line.
static QtMessageHandler previousHandler = nullptr;
// Drops messages by a word they contain and hands the others to the handler that was there before,
// so real warnings still come through.
static void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    // The handler is active as soon as it is installed, a moment before main() has stored the
    // previous one, so the pointer can still be null here.
    if (previousHandler)
        previousHandler(type, context, message);
}

int main(int argc, char **argv)
{
    // Installed before the application exists, so that messages from the start of the platform
    // plugin pass through it as well.
    previousHandler = qInstallMessageHandler(quietHandler);
    // QApplication chooses its platform while it is constructed, so this has to be set before. A
    // platform already named in the environment is kept, which allows a run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString resources = qEnvironmentVariableIsEmpty("TAZU_RESOURCES")
                                  ? QStringLiteral(TAZU_BINARY_DIR "/screenshots/gallery-resources")
                                  : qEnvironmentVariable("TAZU_RESOURCES");
    // Written back so that the environment and the path given to brand() name the same folder,
    // also when the default was used. Like the platform, it is set before the application is
    // created.
    qputenv("TAZU_RESOURCES", resources.toUtf8());
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder of the PNG files."), QStringLiteral("dir"),
                      QStringLiteral(TAZU_BINARY_DIR "/screenshots/gallery")});
    parser.addHelpOption();
    // process() ends the program by itself after --help or an unknown option, so nothing below
    // runs and no folder is created in those cases.
    parser.process(app);

    // Hover and focus feedback at its end state at once; the touch sheet turns motion back on.
    qApp->setProperty(StudioMotion::reduceMotionProperty, true);
    // Constructing the gallery creates the output folder. The same object goes through all the
    // sheets, so its counts add up over the run.
    Gallery gallery(parser.value(QStringLiteral("out")));
    studioButtons(gallery);
    tabsAndNavigation(gallery);
    surfaces(gallery);
    inputs(gallery);
    boundEditors(gallery);
    touch(gallery);
    keyboard(gallery);
    brand(gallery, resources);
    printArtwork(gallery);

    std::printf("screenshot gallery: %d files in %s, %d failed\n", gallery.files(), qPrintable(gallery.out()),
                gallery.failures());
    // Success needs both: no failure, and at least one file. A run that wrote nothing at all
    // returns 1 even if no error was counted.
    return gallery.failures() == 0 && gallery.files() > 0 ? 0 : 1;
}
