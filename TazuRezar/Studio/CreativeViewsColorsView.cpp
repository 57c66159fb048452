// The Colours page: its layout, the inspector, the beauty and makeup controls and the
// colour adjustments. The preview pane is in CreativeViewsColorsPane.cpp.

#include "Studio/CreativeViewsColorsView.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignDisclosure.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingColor.h"
#include "Store/RezarStore.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The scrolled column takes 296 of these 330 points and the holder adds 8 on its right, 304
// together, which leaves 26 for the vertical scroll bar. The horizontal bar is switched off, so a
// wider column would be cut off rather than scrollable.
constexpr int inspectorWidth = 330;
constexpr int columnWidth = 296;

QFont captionFont()
{
    return StudioFont::system(11);
}
QFont headlineFont()
{
    return StudioFont::system(13, QFont::DemiBold);
}

QLabel *caption(const QString &text, QWidget *parent, const QColor &color = Theme::muted())
{
    return StudioText::label(text, captionFont(), color, true, parent);
}

// Draws `widget` at `opacity` (1 removes the dimming). Dimmings of nested widgets multiply.
void setOpacity(QWidget *widget, qreal opacity)
{
    // The cast gives null both when the widget has no effect and when it has one of another kind.
    // At full opacity a foreign effect is therefore left alone; below 1 it is replaced, because a
    // widget holds one graphics effect at a time.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (opacity >= 1) {
        // Passing nullptr makes the widget delete its effect, so a widget at full opacity is
        // painted directly again instead of through an offscreen image.
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return;
    }
    // An existing effect is reused, so the repeated calls made by the refreshers change a number
    // instead of allocating a new effect each time.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // The colour is read once, when the line is built. QColor::name() gives the #RRGGBB form, so
    // an alpha part would be dropped here.
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::line().name()));
    return line;
}

// A button of the look set: a secondary button with a green outline while marked.
class MarkedButton : public StyledButton {
public:
    MarkedButton(const QString &title, QWidget *parent)
        : StyledButton(SecondaryStyle{StudioControlSize::compact, true}, title, parent)
    {
    }
    bool marked() const { return m_marked; }
    // Refreshers call this for each look button after every model change, so an unchanged value
    // returns early and costs no repaint.
    void setMarked(bool marked)
    {
        if (marked == m_marked)
            return;
        m_marked = marked;
        setAccessibleDescription(marked ? QStringLiteral("selected") : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base button paints first, so the outline lies on top of its background and label.
        StyledButton::paintEvent(event);
        if (!m_marked)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::green(), 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the pen width. A 1.5-point stroke centred 0.75 inside the edge reaches
        // exactly to the widget's border and is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 9, 9);
    }

private:
    bool m_marked = false;
};

// One colour swatch: a 25-point disc, 3 points of room and a 1-point ring (ink when
// selected, with a white checkmark on the disc).
class SwatchButton : public QAbstractButton {
public:
    // The button keeps its own copy of the swatch, since painting needs the hex value long after
    // the constructor has returned. The hex value also serves as the object name, and the row
    // title in the accessible name tells apart equal colour names in different rows.
    SwatchButton(const ColorsViewModel::Swatch &swatch, const QString &rowTitle, QWidget *parent)
        : QAbstractButton(parent), m_swatch(swatch)
    {
        setToolTip(swatch.name);
        setAccessibleName(rowTitle + QStringLiteral(": ") + swatch.name);
        setObjectName(swatch.hex);
        // 33 is the 25-point disc plus 3 points of room and 1 point of ring on both sides: 25 + 6
        // + 2.
        setFixedSize(33, 33);
        setCursor(Qt::PointingHandCursor);
    }
    const ColorsViewModel::Swatch &swatch() const { return m_swatch; }
    bool selected() const { return m_selected; }
    // A click does not change the selection by itself. It writes the colour to the model, and the
    // refresher then sets this flag from the draft, so the ring shows what is stored.
    void setSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The offset of 4 is the ring's 1 point plus the 3 points of room, so the disc runs from 4
        // to 29 inside the 33-point square.
        const QRectF disc(4, 4, 25, 25);
        p.setPen(Qt::NoPen);
        p.setBrush(colorFromHex(m_swatch.hex));
        p.drawEllipse(disc);
        if (m_selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Theme::ink(), 1));
            // The half-point offset centres the 1-point stroke on the pixels: on the left it
            // covers 0 to 1 and on the right 32 to 33, so the ring stays sharp and inside the
            // widget.
            p.drawEllipse(QRectF(0.5, 0.5, 32, 32));
            StudioSymbols::paint(p, disc, u"checkmark", Qt::white, StudioSymbols::pixelSizeForText(11));
        }
    }

private:
    ColorsViewModel::Swatch m_swatch;
    bool m_selected = false;
};

// The plain red delete button: the trash symbol and its text, caption size.
class PlainDestructiveButton : public QAbstractButton {
public:
    explicit PlainDestructiveButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFont(captionFont());
        setCursor(Qt::PointingHandCursor);
    }
    // The size comes from the current text and symbol, rounded up so that nothing is clipped. A
    // label measuring 60.2 by 13.5 gives 61 + 2 by 14 + 6, which is 63 by 20.
    QSize sizeHint() const override
    {
        const QSizeF s = StudioPaint::labelSize({text(), QStringLiteral("trash")}, font());
        return QSize(int(std::ceil(s.width())) + 2, int(std::ceil(s.height())) + 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = Theme::danger();
        if (isDown())
            color = ThemeShade::destructivePressed();
        StudioPaint::paintLabel(p, QRectF(rect()), {text(), QStringLiteral("trash")}, font(), color, Qt::AlignLeft);
    }
};

// A label that right-aligns a value in a box of fixed width.
QLabel *valueBox(int width, int points, QWidget *parent)
{
    QLabel *label = StudioText::label(QString(), StudioFont::system(points), Theme::muted(), false, parent);
    // The fixed width keeps the row from shifting when the text changes length, for example from
    // 5% to 100%.
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The page

ColorsView::ColorsView(RezarStore &store, CameraService *camera, int availableHeight, bool probe, QWidget *parent)
    : QWidget(parent), m_model(new ColorsViewModel(store, availableHeight, this)), m_probe(probe)
{
    // The model is created in the initializer list because the pane and all the builders below
    // read it while they construct their widgets. It is a child of the view and is destroyed with
    // it.
    setObjectName(QStringLiteral("ColorsView"));
    auto *page = StudioLayout::column(this, 24);
    page->addWidget(new SectionHeading(
        QStringLiteral("Màu sắc & làm đẹp."),
        QStringLiteral("Chỉnh da và makeup theo khuôn mặt. Xem trước, lưu preset rồi áp dụng cho sự kiện."), this));

    auto *row = new QHBoxLayout;
    row->setSpacing(22);
    // The pane works on the same model as the inspector, so both show one draft.
    m_pane = new ColorBeautyPreviewPane(*m_model, camera, this);
    auto *paneCard = new Card(m_pane, this);
    // The pane has the stretch factor and the inspector has none, so extra window width goes to
    // the preview while the inspector keeps its fixed width.
    row->addWidget(paneCard, 1, Qt::AlignTop);
    row->addWidget(new Card(buildInspector(), this), 0, Qt::AlignTop);
    page->addLayout(row);
    page->addStretch(1);

    // These signals are connected after the builders have run, so no refresher can be called while
    // the widgets it uses are still being created. All of them lead to the same full refresh,
    // which re-reads the model, so it does not matter which one fired.
    connect(m_model, &ColorsViewModel::draftChanged, this, &ColorsView::refresh);
    connect(m_model, &ColorsViewModel::stateChanged, this, &ColorsView::refresh);
    connect(&store, &RezarStore::libraryChanged, this, &ColorsView::refresh);
    // The first refresh is part of construction: it fills the labels that were created empty, sets
    // the enabled states and builds the first group panel, which no builder creates directly.
    refresh();
}

ColorsView::~ColorsView() = default;

void ColorsView::setAvailableHeight(int height)
{
    // Nothing is resized here. The scroll area takes its height from the model's inspectorHeight()
    // in a refresher, so the new height shows at the next refresh.
    m_model->setAvailableHeight(height);
}

QWidget *ColorsView::buildInspector()
{
    // The inspector has two parts: a scroll area with the editing controls, and below it the reset
    // and save buttons and the applied line, which stay in view however long the controls become.
    // Besides building widgets, this method and the builders it calls append to m_refreshers, so
    // it must run only once.
    auto *inspector = new QWidget(this);
    inspector->setFixedWidth(inspectorWidth);
    auto *column = StudioLayout::column(inspector, 12);

    m_scroll = new QScrollArea(inspector);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area leaves the size of its widget alone, so the holder further down has to grow
    // by itself through its layout's size constraint.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFixedWidth(inspectorWidth);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The card's white shows through the scroll area.
    QPalette panel = m_scroll->palette();
    panel.setColor(QPalette::Window, Theme::panel());
    m_scroll->setPalette(panel);
    m_scroll->viewport()->setPalette(panel);
    m_scroll->viewport()->setAutoFillBackground(true);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    content->setFixedWidth(columnWidth);
    auto *items = StudioLayout::column(content, 12);

    // The name row.
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    // The first function reads the name from the draft and the second writes it through the model.
    // The draftChanged signal lets the field follow when the name changes elsewhere, as when a
    // preset is loaded.
    auto *name = new StudioBoundTextField({[this] { return m_model->draft().name; },
                                           [this](const QString &text) { m_model->setName(text); }},
                                          {m_model, &ColorsViewModel::draftChanged}, content);
    name->setPlaceholderText(QStringLiteral("Tên preset"));
    nameRow->addWidget(name, 1);
    m_presetMenu = new StyledButton(StudioMenuChrome{StudioControlSize::compact}, QStringLiteral("Preset"), content);
    m_presetMenu->setToolTip(QStringLiteral("Nạp preset đã lưu"));
    auto *menu = new QMenu(m_presetMenu);
    // The entries are made anew each time the menu opens, so they match the library at that moment
    // and no signal has to keep them current. clear() first removes the entries of the previous
    // opening.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const ColorPreset &preset : m_model->store().library().presets) {
            // The action captures the id and not the preset, because the loop's reference points
            // into the library, which may have changed by the time the entry is chosen.
            const QUuid id = preset.id;
            menu->addAction(StudioText::actionText(preset.name), this, [this, id] { m_model->loadPreset(id); });
        }
    });
    m_presetMenu->setMenu(menu);
    nameRow->addWidget(m_presetMenu);
    items->addLayout(nameRow);

    items->addWidget(buildBeautyControls());
    items->addWidget(divider(content));

    m_colorGroup = new StudioDisclosureGroup(QStringLiteral("Màu sắc & hiệu ứng"), buildColorContent(),
                                             m_model->colorExpanded(), content);
    // The model owns the open state. A click on the group is reported to it here, and the
    // refresher below copies the model's value back, so a change made by the model itself shows as
    // well. The styles group works the same way.
    connect(m_colorGroup, &StudioDisclosureGroup::expandedChanged, m_model, &ColorsViewModel::setColorExpanded);
    m_refreshers.append([this] { m_colorGroup->setExpanded(m_model->colorExpanded()); });
    items->addWidget(m_colorGroup);

    auto *remove = new PlainDestructiveButton(content);
    m_delete = remove;
    connect(remove, &QAbstractButton::clicked, m_model, &ColorsViewModel::deleteDraftPreset);
    // Title and visibility depend on the draft, so both are read again at each refresh. While the
    // model does not allow deletion the button is hidden, and a hidden widget takes no room in the
    // column.
    m_refreshers.append([this, remove] {
        remove->setText(m_model->deleteTitle());
        remove->setVisible(m_model->canDelete());
        remove->updateGeometry();
    });
    items->addWidget(remove, 0, Qt::AlignLeft);

    // The content hugs the leading edge with 8 points of room before the scroll bar.
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 8, 0);
    // This constraint keeps the holder's size within the limits of its layout. Since the scroll
    // area does not resize its widget, it is what lets the holder grow when a disclosure group
    // opens; without it the lower controls would be squeezed or cut off.
    holderLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    holderLayout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
    m_scroll->setWidget(holder);
    // The height is the model's inspector height less 125, but at least 200. A height of 700 gives
    // 575, while 300 would give 175 and is raised to 200, so the controls stay usable in a low
    // window.
    m_refreshers.append([this] { m_scroll->setFixedHeight(std::max(m_model->inspectorHeight() - 125, 200)); });
    column->addWidget(m_scroll);

    column->addWidget(divider(inspector));
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_reset = new StyledButton(SecondaryStyle{StudioControlSize::compact}, QStringLiteral("Về gốc"), inspector);
    connect(m_reset, &QAbstractButton::clicked, m_model, &ColorsViewModel::reset);
    actions->addWidget(m_reset);
    m_save = new StyledButton(PrimaryStyle{StudioControlSize::compact, true}, QStringLiteral("Lưu & áp dụng"), inspector);
    connect(m_save, &QAbstractButton::clicked, m_model, &ColorsViewModel::saveAndApply);
    actions->addWidget(m_save, 1);
    // The help text is renewed together with the enabled state. Qt shows tooltips on disabled
    // buttons too, so it can be read while saving is not possible.
    m_refreshers.append([this] {
        m_save->setEnabled(m_model->canSave());
        m_save->setToolTip(m_model->saveHelp());
    });
    column->addLayout(actions);

    m_applied = StudioText::label(QString(), captionFont(), Theme::green(), false, inspector);
    // An explicit minimum replaces the one Qt derives from the text, so a long line cannot force
    // the label to be wider than the inspector.
    m_applied->setMinimumWidth(1);
    m_refreshers.append([this] {
        // The line is measured with the label's own font and shortened to the inspector's width,
        // ending in an ellipsis when it does not fit. The full text stays in the model, so each
        // refresh starts from the whole line again.
        const QFontMetrics metrics(m_applied->font());
        m_applied->setText(metrics.elidedText(m_model->appliedLine(), Qt::ElideRight, inspectorWidth));
    });
    column->addWidget(m_applied);
    return inspector;
}

// ---------------------------------------------------------------------------------------
// Beauty controls

QWidget *ColorsView::buildBeautyControls()
{
    auto *box = new QWidget(this);
    auto *column = StudioLayout::column(box, 12);
    // Two update paths run side by side here. Bound controls re-read their own value on this
    // signal, while texts, enabled states and opacity are set by the functions in the refresher
    // lists. A new control usually needs both.
    const StudioRefresh draftRefresh{m_model, &ColorsViewModel::draftChanged};

    auto *beautySwitch = new StudioBoundCheckBox(QStringLiteral("Làm đẹp khuôn mặt"),
                                                 {[this] { return m_model->beautyOn(); },
                                                  [this](const bool &on) { m_model->setBeautyOn(on); }},
                                                 draftRefresh, box);
    beautySwitch->setFont(headlineFont());
    column->addWidget(beautySwitch);

    // The intensity block.
    auto *intensity = new QWidget(box);
    auto *intensityColumn = StudioLayout::column(intensity, 5);
    auto *intensityRow = new QHBoxLayout;
    intensityRow->addWidget(StudioText::label(QStringLiteral("Cường độ tổng"), captionFont(), Theme::ink(), false, intensity));
    intensityRow->addStretch(1);
    QLabel *intensityText = valueBox(44, 11, intensity);
    StudioText::setColor(intensityText, Theme::ink());
    intensityRow->addWidget(intensityText);
    intensityColumn->addLayout(intensityRow);
    auto *intensitySlider = new StudioSlider(
        QStringLiteral("Cường độ làm đẹp tổng"),
        {[this] { return ColorsViewModel::sliderPosition(m_model->settings().intensity); },
         [this](const double &v) { m_model->setIntensity(v); }},
        draftRefresh, 0, 1, std::nullopt, intensity);
    intensitySlider->setObjectName(QStringLiteral("intensity"));
    // The probe is given the stored intensity itself, while the slider shows it after
    // sliderPosition(), so the two readings need not be the same number.
    BeautySliderProbe::attach(intensitySlider, QStringLiteral("intensity"),
                              [this] { return m_model->settings().intensity; }, m_probe);
    intensityColumn->addWidget(intensitySlider);
    column->addWidget(intensity);
    // The label and the slider get the same text, so they cannot state different percentages.
    // Disabling the block's widget disables everything inside it, so the slider needs no call of
    // its own.
    m_refreshers.append([this, intensity, intensityText, intensitySlider] {
        const QString text = ColorsViewModel::percentText(m_model->settings().intensity);
        intensityText->setText(text);
        intensitySlider->setValueLabel(text);
        intensity->setEnabled(m_model->beautyOn());
    });
    column->addWidget(caption(QStringLiteral("Điều chỉnh cùng lúc mọi hiệu ứng; 100% dùng đầy đủ các mức bên dưới."), box));

    auto *makeupSwitch = new StudioBoundCheckBox(QStringLiteral("Trang điểm"),
                                                 {[this] { return m_model->settings().makeupEnabled; },
                                                  [this](const bool &on) { m_model->setMakeupEnabled(on); }},
                                                 draftRefresh, box);
    column->addWidget(makeupSwitch);
    // Only the access to the switch depends on the beauty switch. The stored makeup setting is not
    // touched, so it is still there when beauty is turned on again.
    m_refreshers.append([this, makeupSwitch] { makeupSwitch->setEnabled(m_model->beautyOn()); });
    column->addWidget(caption(QStringLiteral("Tắt trang điểm vẫn giữ da, mắt, răng và dáng mặt."), box));

    m_stylesGroup = new StudioDisclosureGroup(QStringLiteral("Kiểu & bộ trang điểm"), buildStylesContent(),
                                              m_model->stylesExpanded(), box);
    connect(m_stylesGroup, &StudioDisclosureGroup::expandedChanged, m_model, &ColorsViewModel::setStylesExpanded);
    // The content of this group ends with the makeup looks, so turning beauty off blocks the
    // styles and the looks together.
    m_refreshers.append([this] {
        m_stylesGroup->setExpanded(m_model->stylesExpanded());
        m_stylesGroup->setEnabled(m_model->beautyOn());
    });
    column->addWidget(m_stylesGroup);

    // Each tab carries its group's enum value as an int. The picker hands it back as a QVariant,
    // and the handler below turns it into a group again, so both conversions must use the same
    // numbers.
    QList<StudioSegment> tabs;
    for (const BeautyFeature::Group group : BeautyFeature::Group::allCases())
        tabs.append(StudioSegment::of(int(group.value()), ColorsViewModel::groupText(group).tab));
    m_groupTabs = new StudioSegmentedPicker(QStringLiteral("Nhóm làm đẹp"), tabs, int(m_model->beautyGroup().value()), box);
    m_groupTabs->setCompact(true);
    m_groupTabs->setEqualWidths(true);
    m_groupTabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_groupTabs, &StudioSegmentedPicker::selectionChanged, m_model, [this](const QVariant &value) {
        m_model->setBeautyGroup(BeautyFeature::Group(BeautyFeature::Group::Value(value.toInt())));
    });
    // The panel is rebuilt only when it is absent or shows another group. Rebuilding at every
    // refresh would destroy a slider in the middle of a drag, since moving it changes the draft
    // and so leads back here. The panel's "group" property records which group it was built for.
    m_refreshers.append([this] {
        m_groupTabs->setSelection(int(m_model->beautyGroup().value()));
        if (!m_groupPanel || m_groupPanel->property("group").toInt() != int(m_model->beautyGroup().value()))
            rebuildGroupPanel();
        setOpacity(m_groupPanelHost, m_model->panelOpacity());
        m_groupPanelHost->setEnabled(m_model->beautyOn());
    });
    column->addWidget(m_groupTabs);

    // The refresher above already uses this host although it is created only now. That works
    // because the refresher reads the member when it runs, and the first run comes from the
    // constructor after the whole inspector exists.
    m_groupPanelHost = new QWidget(box);
    auto *hostLayout = new QVBoxLayout(m_groupPanelHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_groupPanelHost);

    column->addWidget(caption(QStringLiteral("Áp dụng cho mọi khuôn mặt nhận diện đủ rõ. Giữ ảnh gốc; xử lý ngay trên máy tính. "
                                             "Trắng răng chỉ ăn khi khách hé miệng."),
                              box));
    return box;
}

QWidget *ColorsView::buildStylesContent()
{
    auto *content = new QWidget(this);
    auto *column = StudioLayout::column(content, 8);

    const QList<BeautyStyle> styles = BeautySettings::styles();
    QHBoxLayout *rowLayout = nullptr;
    for (int i = 0; i < styles.size(); ++i) {
        // A new row starts at index 0 and at index 2: the first two styles share the first row and
        // all later ones go into the second. Index 0 also ensures that rowLayout is set before a
        // button is added.
        if (i == 0 || i == 2) {
            rowLayout = new QHBoxLayout;
            rowLayout->setSpacing(8);
            column->addLayout(rowLayout);
        }
        // The style is copied because the click handler outlives this function's local list.
        const BeautyStyle style = styles[i];
        auto *button = new StyledButton(SecondaryStyle{StudioControlSize::compact, true}, style.name, content);
        button->setToolTip(style.detail);
        connect(button, &QAbstractButton::clicked, m_model, [this, style] { m_model->applyStyle(style); });
        rowLayout->addWidget(button, 1);
    }

    auto *steps = new QHBoxLayout;
    steps->setSpacing(8);
    steps->addStretch(1);
    auto *lighter = new StyledButton(SecondaryStyle{StudioControlSize::compact}, QStringLiteral("Nhẹ hơn"), content);
    auto *stronger = new StyledButton(SecondaryStyle{StudioControlSize::compact}, QStringLiteral("Đậm hơn"), content);
    connect(lighter, &QAbstractButton::clicked, m_model, &ColorsViewModel::lighten);
    connect(stronger, &QAbstractButton::clicked, m_model, &ColorsViewModel::strengthen);
    steps->addWidget(lighter);
    steps->addWidget(stronger);
    steps->addStretch(1);
    column->addLayout(steps);
    // Whether a further step is possible depends on the current draft, so both buttons are checked
    // again at each refresh.
    m_refreshers.append([this, lighter, stronger] {
        lighter->setEnabled(m_model->canLighten());
        stronger->setEnabled(m_model->canStrengthen());
    });

    column->addWidget(buildMakeupSection());
    return content;
}

void ColorsView::rebuildGroupPanel()
{
    // The old panel is deleted before its refreshers are cleared, and nothing may run them in
    // between, because they hold plain pointers to the rows that have just been destroyed. On the
    // first call the pointer is null and the delete does nothing.
    delete m_groupPanel;
    m_panelRefreshers.clear();
    const BeautyFeature::Group group = m_model->beautyGroup();
    m_groupPanel = new QWidget(m_groupPanelHost);
    // The tab refresher compares this number with the model's group to decide whether the panel is
    // still the right one. Without it the panel would be rebuilt at every refresh.
    m_groupPanel->setProperty("group", int(group.value()));
    auto *column = StudioLayout::column(m_groupPanel, 12);
    // Each feature gets its row and, for some, an extra control directly beneath. Both put their
    // update functions into the panel's own list, which lives exactly as long as these widgets.
    for (const BeautyFeature feature : group.features()) {
        column->addWidget(featureRow(feature, m_panelRefreshers));
        if (QWidget *extra = extraControl(feature, m_panelRefreshers))
            column->addWidget(extra);
    }
    const ColorsViewModel::GroupText text = ColorsViewModel::groupText(group);
    column->addWidget(caption(text.description, m_groupPanel));
    auto *reset = new StyledButton(SecondaryStyle{StudioControlSize::compact},
                                   QStringLiteral("Đặt lại nhóm ") + text.resetName, m_groupPanel);
    connect(reset, &QAbstractButton::clicked, m_model, [this, group] { m_model->resetGroup(group); });
    column->addWidget(reset, 0, Qt::AlignLeft);
    m_groupPanelHost->layout()->addWidget(m_groupPanel);
    // The new rows are filled at once. When the rebuild was started by refresh(), its second loop
    // runs the same functions again; they only copy values from the model, so the repetition
    // changes nothing.
    for (const Refresh &refresh : m_panelRefreshers)
        refresh();
}

QWidget *ColorsView::featureRow(BeautyFeature feature, QList<Refresh> &refreshers)
{
    auto *row = new QWidget(m_groupPanel);
    // The row and its slider carry the same object name, so a lookup by name must also give the
    // widget type to tell them apart.
    row->setObjectName(feature.rawValue());
    auto *column = StudioLayout::column(row, 5);
    const StudioRefresh draftRefresh{m_model, &ColorsViewModel::draftChanged};

    auto *top = new QHBoxLayout;
    // The feature is captured by value in both functions, so every row keeps reading and writing
    // its own setting after the loop that built it has ended.
    auto *toggle = new StudioSwitch(feature.title(),
                                    {[this, feature] { return m_model->settings().isEnabled(feature); },
                                     [this, feature](const bool &on) { m_model->setFeatureEnabled(feature, on); }},
                                    draftRefresh, StudioSwitch::Size::mini, row);
    toggle->setFont(StudioFont::system(12));
    top->addWidget(toggle);
    top->addStretch(1);
    QLabel *percent = valueBox(44, 12, row);
    top->addWidget(percent);
    column->addLayout(top);

    auto *slider = new StudioSlider(
        feature.title(),
        {[this, feature] { return ColorsViewModel::sliderPosition(m_model->settings().level(feature)); },
         [this, feature](const double &v) { m_model->setLevel(feature, v); }},
        draftRefresh, 0, 1, std::nullopt, row);
    slider->setObjectName(feature.rawValue());
    BeautySliderProbe::attach(slider, feature.rawValue(), [this, feature] { return m_model->settings().level(feature); },
                              m_probe);
    column->addWidget(slider);

    // This function holds plain pointers to the row's widgets, so it belongs in the panel list,
    // which is emptied with the panel. In m_refreshers it would outlive them.
    refreshers.append([this, feature, row, percent, slider] {
        const BeautySettings s = m_model->settings();
        const QString text = ColorsViewModel::percentText(s.level(feature));
        percent->setText(text);
        slider->setValueLabel(text);
        // Two conditions decide whether the slider can be moved: the feature is switched on and
        // the whole row is allowed. Qt disables children with their parent, so a row that is not
        // allowed blocks its switch as well.
        slider->setEnabled(s.isEnabled(feature));
        row->setEnabled(m_model->rowAllowed(feature));
        // This dimming comes on top of the one on the panel's host: a row at 0.5 inside a host at
        // 0.5 is drawn at 0.25.
        setOpacity(row, m_model->rowOpacity(feature));
    });
    return row;
}

// ---------------------------------------------------------------------------------------
// Makeup controls

QWidget *ColorsView::buildMakeupSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(QStringLiteral("Bộ trang điểm"), section));

    // This host keeps the place above the looks for the person picker, which comes and goes with
    // the faces in the preview. An empty host leaves the order of the section unchanged.
    m_personChoiceHost = new QWidget(section);
    auto *hostLayout = new QVBoxLayout(m_personChoiceHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_personChoiceHost);

    m_lookSet = new QWidget(section);
    auto *looks = StudioLayout::column(m_lookSet, 6);
    const QList<BeautyMakeupLook> all = BeautyMakeupLook::looks();
    QHBoxLayout *rowLayout = nullptr;
    for (int i = 0; i < all.size(); ++i) {
        // Indexes 0 to 2 fill the first row, and everything from index 3 on goes into the second.
        if (i == 0 || i == 3) {
            rowLayout = new QHBoxLayout;
            rowLayout->setSpacing(6);
            looks->addLayout(rowLayout);
        }
        const BeautyMakeupLook look = all[i];
        auto *button = new MarkedButton(look.name, m_lookSet);
        button->setToolTip(look.detail);
        // The target the button was drawn with acts (refresh follows every change of it).
        connect(button, &QAbstractButton::clicked, m_model, [this, look] { m_model->pressLook(look); });
        rowLayout->addWidget(button, 1);
        // The mark is derived from the model and not set by the click, so it also changes when
        // another person is chosen or a preset is loaded.
        m_refreshers.append([this, button, look] { button->setMarked(m_model->lookMarked(look)); });
    }
    auto *shared = new StyledButton(SecondaryStyle{StudioControlSize::compact, true}, QString(), m_lookSet);
    connect(shared, &QAbstractButton::clicked, m_model, &ColorsViewModel::clearPersonLook);
    looks->addWidget(shared);
    // The button that clears a person's look is shown only for a target of 0 or more; with a
    // negative target it is hidden. The same function also sets the state of the whole look set
    // and checks whether the person picker must be rebuilt.
    m_refreshers.append([this, shared] {
        shared->setVisible(m_model->makeupTarget() >= 0);
        shared->setLabel({m_model->sharedLookTitle(), {}});
        shared->setEnabled(m_model->sharedLookEnabled());
        m_lookSet->setEnabled(m_model->lookSetEnabled());
        setOpacity(m_lookSet, m_model->lookSetEnabled() ? 1.0 : ColorsViewModel::dimmedOpacity);
        // The picker is rebuilt only when the preview's faces differ from those it was made for,
        // so an ordinary change does not replace it while it is in use.
        if (m_personChoiceFaces != m_model->previewFaces())
            rebuildPersonChoice();
    });
    column->addWidget(m_lookSet);
    return section;
}

void ColorsView::rebuildPersonChoice()
{
    // The faces are recorded before the early return below. Otherwise a preview without person
    // options would start a rebuild at every refresh.
    m_personChoiceFaces = m_model->previewFaces();
    delete m_personChoice;
    // The pointer is reset because the function may return without making a new picker; the next
    // call would then delete the same widget a second time.
    m_personChoice = nullptr;
    const auto options = m_model->personOptions();
    if (options.isEmpty())
        return;
    m_personChoice = new QWidget(m_personChoiceHost);
    auto *column = StudioLayout::column(m_personChoice, 6);
    QList<StudioSegment> segments;
    for (const auto &[value, title] : options)
        segments.append(StudioSegment::of(value, title));
    auto *picker = new StudioSegmentedPicker(QStringLiteral("Người được trang điểm"), segments, m_model->makeupTarget(),
                                             m_personChoice);
    picker->setCompact(true);
    picker->setEqualWidths(true);
    picker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(picker, &StudioSegmentedPicker::selectionChanged, m_model,
            [this](const QVariant &value) { m_model->setMakeupTarget(value.toInt()); });
    column->addWidget(picker);
    QLabel *line = caption(QString(), m_personChoice);
    column->addWidget(line);
    m_personChoiceHost->layout()->addWidget(m_personChoice);
    // The picker gets its own update function instead of an entry in m_refreshers. That list is
    // being iterated when this method is called from refresh(), so appending could invalidate the
    // loop, and its entries are not removed when the picker is deleted.
    const auto update = [this, picker, line] {
        picker->setSelection(m_model->makeupTarget());
        line->setText(m_model->personCaption());
    };
    update();
    // The picker is the context object of this connection, so Qt drops the connection when the
    // picker is deleted and the captured pointers are not used afterwards.
    connect(m_model, &ColorsViewModel::stateChanged, picker, update);
}

QWidget *ColorsView::extraControl(BeautyFeature feature, QList<Refresh> &refreshers)
{
    // Null is the answer for a feature without an extra control, and the caller then adds nothing
    // to the panel.
    QWidget *control = nullptr;
    if (const ColorsViewModel::SwatchRow *row = ColorsViewModel::swatchRowAfter(feature)) {
        // Lipstick is the one feature with two extras, colour and finish, so they share a wrapper
        // widget that can be enabled and disabled as one.
        if (feature == BeautyFeature::lipstick) {
            control = new QWidget(m_groupPanel);
            auto *column = StudioLayout::column(control, 8);
            column->addWidget(swatchRow(*row, refreshers));
            column->addWidget(lipFinishPicker(refreshers));
        } else {
            control = swatchRow(*row, refreshers);
        }
    } else if (feature == BeautyFeature::mascara) {
        control = lashStylePicker(refreshers);
    }
    // One refresher serves every kind of extra control, since disabling the outer widget also
    // disables the swatches or the picker inside it.
    if (control)
        refreshers.append([this, control, feature] { control->setEnabled(m_model->extraControlEnabled(feature)); });
    return control;
}

QWidget *ColorsView::swatchRow(const ColorsViewModel::SwatchRow &row, QList<Refresh> &refreshers)
{
    auto *box = new QWidget(m_groupPanel);
    box->setObjectName(row.title);
    auto *layout = StudioLayout::row(box, 10);
    layout->addWidget(StudioText::label(row.title, captionFont(), Theme::muted(), false, box));
    layout->addStretch(1);
    // The pointer to member names the setting this row edits, so one function serves all colour
    // rows. It is copied into the handlers, which therefore do not depend on the row parameter
    // after the return.
    QString BeautySettings::*field = row.field;
    for (const ColorsViewModel::Swatch &swatch : row.swatches) {
        auto *button = new SwatchButton(swatch, row.title, box);
        const QString hex = swatch.hex;
        connect(button, &QAbstractButton::clicked, m_model, [this, field, hex] { m_model->setSwatch(field, hex); });
        layout->addWidget(button);
        // The comparison is an exact, case-sensitive match of the hex text. A stored colour that
        // equals none of the swatches leaves the whole row unselected.
        refreshers.append([this, button, field, hex] { button->setSelected(m_model->settings().*field == hex); });
    }
    return box;
}

namespace {

// A caption, a segmented picker and the chosen option's description.
template<class Enum>
QWidget *describedPicker(QWidget *parent, const QString &title, ColorsViewModel *model, Enum (*get)(const BeautySettings &),
                         void (ColorsViewModel::*set)(Enum), QList<std::function<void()>> &refreshers)
{
    auto *box = new QWidget(parent);
    box->setObjectName(title);
    auto *column = StudioLayout::column(box, 5);
    column->addWidget(StudioText::label(title, captionFont(), Theme::muted(), false, box));
    QList<StudioSegment> options;
    for (const Enum value : Enum::allCases())
        options.append(StudioSegment::of(int(value.value()), value.title()));
    auto *picker = new StudioSegmentedPicker(title, options, int(get(model->settings()).value()), box);
    picker->setCompact(true);
    picker->setEqualWidths(true);
    picker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The chosen int is turned back into the enum and passed to the setter given by the caller.
    // The setter belongs to the model, so the change returns through the refresher below like any
    // other edit.
    QObject::connect(picker, &StudioSegmentedPicker::selectionChanged, model, [model, set](const QVariant &value) {
        (model->*set)(Enum(typename Enum::Value(value.toInt())));
    });
    column->addWidget(picker);
    QLabel *detail = StudioText::label(QString(), captionFont(), Theme::muted(), true, box);
    column->addWidget(detail);
    // Everything is captured by value, including the getter, which is a plain function pointer.
    // The picker and the description take the same enum value in one step, so the text matches the
    // marked option.
    refreshers.append([model, get, picker, detail] {
        const Enum value = get(model->settings());
        picker->setSelection(int(value.value()));
        detail->setText(value.detail());
    });
    return box;
}

} // namespace

QWidget *ColorsView::lipFinishPicker(QList<Refresh> &refreshers)
{
    // The enum is named explicitly because a lambda converts to the function pointer parameter
    // only when the template does not have to deduce its type from it. For the same reason the
    // lambda captures nothing.
    return describedPicker<BeautyLipFinish>(
        m_groupPanel, QStringLiteral("Chất son"), m_model, [](const BeautySettings &s) { return s.lipFinish; },
        &ColorsViewModel::setLipFinish, refreshers);
}

QWidget *ColorsView::lashStylePicker(QList<Refresh> &refreshers)
{
    return describedPicker<BeautyLashStyle>(
        m_groupPanel, QStringLiteral("Kiểu mi"), m_model, [](const BeautySettings &s) { return s.lashStyle; },
        &ColorsViewModel::setLashStyle, refreshers);
}

// ---------------------------------------------------------------------------------------
// Colour adjustments

QWidget *ColorsView::buildColorContent()
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(14);
    const StudioRefresh draftRefresh{m_model, &ColorsViewModel::draftChanged};
    // Each entry supplies title, range and the ColorPreset field it edits, so a new adjustment
    // needs an entry in that table and no code here. Unlike the beauty sliders, these show the
    // field's value directly, between the entry's own lower and upper bounds.
    for (const ColorsViewModel::ColorSlider &row : ColorsViewModel::colorSliders()) {
        auto *box = new QWidget(content);
        auto *rowColumn = StudioLayout::column(box, 5);
        auto *top = new QHBoxLayout;
        top->addWidget(StudioText::label(row.title, StudioFont::system(11), Theme::ink(), false, box));
        top->addStretch(1);
        QLabel *value = valueBox(52, 11, box);
        top->addWidget(value);
        rowColumn->addLayout(top);
        double ColorPreset::*field = row.field;
        auto *slider = new StudioSlider(row.title,
                                        {[this, field] { return m_model->draft().*field; },
                                         [this, field](const double &v) { m_model->setColorValue(field, v); }},
                                        draftRefresh, row.lower, row.upper, std::nullopt, box);
        // The prefix separates these names from those of the feature sliders and the intensity
        // slider, which are found and probed by name as well.
        const QString id = QStringLiteral("color:") + row.title;
        slider->setObjectName(id);
        BeautySliderProbe::attach(slider, id, [this, field] { return m_model->draft().*field; }, m_probe);
        rowColumn->addWidget(slider);
        // The entry is copied into the function, so the text can be formed again at any later
        // refresh. The slider follows the draft through its binding, so only the text is set here.
        m_refreshers.append([this, row, value] { value->setText(ColorsViewModel::colorValueText(row, m_model->draft().*row.field)); });
        column->addWidget(box);
    }
    auto *effectRow = new QHBoxLayout;
    effectRow->addWidget(StudioText::label(QStringLiteral("Hiệu ứng"), StudioFont::system(11), Theme::ink(), false, content));
    QList<StudioSegment> effects;
    // The pairs hold the shown title first and the stored value second, while a segment takes the
    // value first, so the order is swapped here. The draft receives the stored value, not the
    // title.
    for (const auto &[shown, stored] : ColorsViewModel::effects())
        effects.append(StudioSegment::of(stored, shown));
    auto *picker = new StudioPicker(Binding<QString>{[this] { return m_model->draft().effect; },
                                                     [this](const QString &e) { m_model->setEffect(e); }},
                                    draftRefresh, effects, content);
    picker->setObjectName(QStringLiteral("effect"));
    effectRow->addWidget(picker, 1);
    column->addLayout(effectRow);
    return content;
}

void ColorsView::refresh()
{
    // This list has to run first, because one of its functions may replace the group panel and
    // with it the whole second list. For the same reason the two lists must stay separate:
    // clearing a list while it is being iterated would break the loop.
    for (const Refresh &refresh : m_refreshers)
        refresh();
    // These functions now belong to the panel that is actually shown, whether it was just rebuilt
    // or has been kept.
    for (const Refresh &refresh : m_panelRefreshers)
        refresh();
}
