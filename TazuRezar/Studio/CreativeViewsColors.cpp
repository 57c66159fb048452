// The Colours page's model: the draft, its actions and the face count of the still photo.

#include "Studio/CreativeViewsColors.h"

#include "Beauty/Beauty.h"
#include "Imaging/Imaging.h"
#include "Store/RezarStore.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <limits>

namespace {

// One press of lighten() or strengthen() moves the intensity by this much on its scale from 0 to
// 1.
constexpr double intensityStep = 0.15;
// Face counting works on a copy of this longest side (what the preview renders).
constexpr int countingSide = 2400;

} // namespace

// ---------------------------------------------------------------------------------------
// Tables

const QList<ColorsViewModel::ColorSlider> &ColorsViewModel::colorSliders()
{
    // Each row ties a title to the preset field it edits, through a member pointer that
    // setColorValue() accepts, followed by the lower and upper ends of the slider. A new
    // adjustment therefore needs only a row here and its field in ColorPreset.
    static const QList<ColorSlider> rows{
        {QStringLiteral("Phơi sáng"), &ColorPreset::exposure, -2, 2},
        {QStringLiteral("Tương phản"), &ColorPreset::contrast, 0.7, 1.5},
        {QStringLiteral("Bão hòa"), &ColorPreset::saturation, 0, 2},
        {QStringLiteral("Nhiệt độ"), &ColorPreset::warmth, 3000, 10000},
        {QStringLiteral("Tint"), &ColorPreset::tint, -100, 100},
        {QStringLiteral("Vùng tối"), &ColorPreset::shadows, 0, 1},
        {QStringLiteral("Vùng sáng"), &ColorPreset::highlights, 0, 1},
        {QStringLiteral("Tối góc"), &ColorPreset::vignette, 0, 2},
        {QStringLiteral("Giảm nhiễu"), &ColorPreset::softness, 0, 1},
    };
    return rows;
}

QString ColorsViewModel::colorValueText(const ColorSlider &slider, double value)
{
    // Only a range reaching beyond 100 drops the decimals: a temperature reads "5500", while the
    // tint, whose upper end is exactly 100, reads "12.00".
    return QString::asprintf(slider.upper > 100 ? "%.0f" : "%.2f", value);
}

const QList<std::pair<QString, QString>> &ColorsViewModel::effects()
{
    // The first text of each pair is the title, the second the identifier that setEffect() can
    // store in the draft.
    static const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Không"), QStringLiteral("none")},
        {QStringLiteral("Đen trắng"), QStringLiteral("CIPhotoEffectNoir")},
        {QStringLiteral("Film"), QStringLiteral("CIPhotoEffectInstant")},
        {QStringLiteral("Fade"), QStringLiteral("CIPhotoEffectFade")},
    };
    return rows;
}

ColorsViewModel::GroupText ColorsViewModel::groupText(BeautyFeature::Group group)
{
    QString description;
    switch (group.value()) {
    case BeautyFeature::Group::skin:
        description = QStringLiteral("Mịn da giữ chi tiết mắt, môi và tóc. Mờ nếp nhăn và khử bóng dầu chỉ ăn vào chỗ "
                                     "lệch tông; 0% giữ ảnh gốc.");
        break;
    case BeautyFeature::Group::eyes:
        description = QStringLiteral("Sáng mắt ưu tiên lòng trắng, giữ màu tròng mắt. Mi đậm và nếp mí đã khoét tròng "
                                     "mắt nên không bị xám.");
        break;
    case BeautyFeature::Group::lips:
        description = QStringLiteral("Trắng răng chỉ áp khi hé miệng. Bóng môi dùng được cả khi không tô son; đầy môi "
                                     "vẫn chạy khi tắt trang điểm.");
        break;
    case BeautyFeature::Group::makeup:
        description = QStringLiteral("Má, nhũ và khối đi theo gò má và sống mũi. Nhũ bắt sáng nằm trên lớp khối nên "
                                     "không bị đánh tối mất.");
        break;
    case BeautyFeature::Group::shape:
        description = QStringLiteral("Chỉnh theo hướng nghiêng đầu, giảm cường độ khi quay ngang. Nên bắt đầu ở "
                                     "10–30% để giữ nét riêng.");
        break;
    }
    return {group.shortTitle(), group.title(), description};
}

const ColorsViewModel::SwatchRow &ColorsViewModel::eyeshadowRow()
{
    // A row holds its title, the settings field it edits and the named colours as six hexadecimal
    // digits without "#". setSwatch() takes the same kind of member pointer, so one setter serves
    // the rows of all colours.
    static const SwatchRow row{QStringLiteral("Màu phấn mắt"), &BeautySettings::eyeshadowColor,
                               {{QStringLiteral("Nâu hồng"), QStringLiteral("9C6B84")},
                                {QStringLiteral("Hồng khói"), QStringLiteral("B07C8E")},
                                {QStringLiteral("Nâu đất"), QStringLiteral("8A6552")},
                                {QStringLiteral("Tím mận"), QStringLiteral("7E5470")}}};
    return row;
}

const ColorsViewModel::SwatchRow &ColorsViewModel::browRow()
{
    static const SwatchRow row{QStringLiteral("Màu mày"), &BeautySettings::eyebrowColor,
                               {{QStringLiteral("Nâu tối"), QStringLiteral("4A3328")},
                                {QStringLiteral("Nâu hạt dẻ"), QStringLiteral("6B4A33")},
                                {QStringLiteral("Xám khói"), QStringLiteral("3C3A38")},
                                {QStringLiteral("Đen"), QStringLiteral("262020")}}};
    return row;
}

const ColorsViewModel::SwatchRow &ColorsViewModel::lipRow()
{
    static const SwatchRow row{QStringLiteral("Màu son"), &BeautySettings::lipColor,
                               {{QStringLiteral("Hồng đất"), QStringLiteral("B83E5A")},
                                {QStringLiteral("Đỏ"), QStringLiteral("C33849")},
                                {QStringLiteral("Cam san hô"), QStringLiteral("DC715F")},
                                {QStringLiteral("Hồng tím"), QStringLiteral("A34F7B")}}};
    return row;
}

const ColorsViewModel::SwatchRow &ColorsViewModel::blushRow()
{
    static const SwatchRow row{QStringLiteral("Màu má"), &BeautySettings::blushColor,
                               {{QStringLiteral("Hồng"), QStringLiteral("DF8291")},
                                {QStringLiteral("Đào"), QStringLiteral("E49B7C")},
                                {QStringLiteral("Hồng đất"), QStringLiteral("C67A83")}}};
    return row;
}

const ColorsViewModel::SwatchRow &ColorsViewModel::irisRow()
{
    static const SwatchRow row{QStringLiteral("Màu tròng"), &BeautySettings::irisTint,
                               {{QStringLiteral("Nâu hạt dẻ"), QStringLiteral("6B4A2F")},
                                {QStringLiteral("Xám khói"), QStringLiteral("6E7378")},
                                {QStringLiteral("Xanh biển"), QStringLiteral("3F6B8A")},
                                {QStringLiteral("Xanh lá"), QStringLiteral("4E7A5A")}}};
    return row;
}

const ColorsViewModel::SwatchRow *ColorsViewModel::swatchRowAfter(BeautyFeature feature)
{
    // A null answer means that no colour row follows this feature. The other pointers lead to
    // function-local statics and stay valid while the program runs.
    switch (feature.value()) {
    case BeautyFeature::irisColor: return &irisRow();
    case BeautyFeature::eyeshadow: return &eyeshadowRow();
    case BeautyFeature::eyebrow: return &browRow();
    case BeautyFeature::lipstick: return &lipRow();
    case BeautyFeature::blush: return &blushRow();
    default: return nullptr;
    }
}

namespace {

// The percentage of v, when it is a finite 32-bit integer.
std::optional<qint32> percentOf(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Rounding gives 13 for 0.125. The product can overflow to infinity although the value itself
    // is finite, as with 1e307, which is why finiteness is tested again.
    const double percent = std::round(value * 100); // halves away from zero
    // The range must be checked before the cast, because converting a double that does not fit
    // into the integer is undefined behaviour.
    if (!std::isfinite(percent) || percent < double(std::numeric_limits<qint32>::min())
        || percent > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(percent);
}

} // namespace

QString ColorsViewModel::percentText(double value)
{
    const std::optional<qint32> percent = percentOf(value);
    return percent ? QString::number(*percent) + QLatin1Char('%') : QStringLiteral("—%");
}

double ColorsViewModel::sliderPosition(double value)
{
    // A value that can be shown as a percentage passes unchanged, even outside 0 to 1. The rest
    // are mapped to an end: positive infinity or 1e9 gives 1, negative infinity and NaN give 0.
    if (percentOf(value))
        return value;
    if (std::isnan(value))
        return 0;
    return value > 0 ? 1 : 0;
}

int ColorsViewModel::inspectorHeightFor(int availableHeight)
{
    // 260 is set aside from the available height before the limits apply: 800 gives 540, 500 gives
    // the minimum 390 and 1000 the maximum 650.
    return std::clamp(availableHeight - 260, 390, 650);
}

// ---------------------------------------------------------------------------------------
// The page

ColorsViewModel::ColorsViewModel(RezarStore &store, int availableHeight, QObject *parent)
    : QObject(parent), m_store(store), m_photo(Imaging::demoPhoto(0))
{
    m_inspectorHeight = inspectorHeightFor(availableHeight);
    // With the formula above, the styles start unfolded from an available height of 810. Later
    // height changes leave this choice alone.
    m_stylesExpanded = m_inspectorHeight >= 550;
    // The page comes on screen: the draft becomes the event's preset, then the faces are counted.
    m_eventID = m_store.currentEvent().id;
    // The field is set directly because nothing can be connected to this object's signals yet.
    m_draft = m_store.preset();
    connect(&m_store, &RezarStore::libraryChanged, this, &ColorsViewModel::followEvent);
    // The returned task is not kept. The coroutine runs on by itself and guards against the
    // model's end.
    countPreviewFaces();
}

ColorsViewModel::~ColorsViewModel() = default;

void ColorsViewModel::followEvent()
{
    // The current event is asked for only when the library has one.
    if (m_store.library().events.isEmpty())
        return;
    const QUuid id = m_store.currentEvent().id;
    // libraryChanged also arrives for changes within the same event. Returning here keeps the
    // operator's unsaved draft, which is replaced only when the current event becomes another one.
    if (id == m_eventID)
        return;
    m_eventID = id;
    setDraft(m_store.preset());
}

void ColorsViewModel::setDraft(ColorPreset draft)
{
    // Every later change of the draft ends here, so draftChanged() goes out once per real change
    // and an edit that writes the same value stays silent.
    if (draft == m_draft)
        return;
    m_draft = std::move(draft);
    Q_EMIT draftChanged();
}

void ColorsViewModel::setPhoto(const QImage &photo)
{
    // A null photo is ignored and the present one stays. The cache key spots the same image data
    // without comparing pixels.
    if (photo.isNull() || photo.cacheKey() == m_photo.cacheKey())
        return;
    m_photo = photo;
    // Listeners get the new photo at once, while the face count still belongs to the previous one
    // until the analysis ends.
    Q_EMIT photoChanged();
    countPreviewFaces();
}

QCoro::Task<void> ColorsViewModel::countPreviewFaces()
{
    // Each call takes a new number, which makes the counts still under way outdated. When they
    // resume they find a different number and leave the results alone.
    const quint64 generation = ++m_countGeneration;
    const QImage photo = m_photo;
    int count = 1;
    if (!photo.isNull()) {
        m_counting = true;
        Q_EMIT stateChanged();
        // The model can be destroyed while the coroutine is suspended, so a guarded pointer is
        // kept in the coroutine's own frame. The worker captures only the photo and never touches
        // the model.
        QPointer<ColorsViewModel> self(this);
        // Kept in a local: the compiler mishandles temporaries that live across a co_await.
        QFuture<BeautyAnalysis> counting = QtConcurrent::run([photo] {
            // An exception would otherwise travel through the future and be thrown again at the
            // co_await, leaving m_counting set.
            try {
                return BeautyEngine::analyze(BeautyEngine::resized(photo, countingSide), true);
            } catch (...) {
                return BeautyAnalysis{}; // a failed analysis finds nobody
            }
        });
        const BeautyAnalysis analysis = co_await counting;
        // The order of the tests matters: the member may be read only once the model is known to
        // exist. An outdated run also leaves m_counting alone, because the newer run clears it.
        if (!self || generation != m_countGeneration)
            co_return; // a newer photo is being counted
        m_counting = false;
        // No face found counts as one, so the count is never below 1 and the person choice stays
        // hidden.
        count = std::max(1, int(analysis.faces.size()));
    }
    const bool facesChanged = count != m_previewFaces;
    m_previewFaces = count;
    // Targets start at 0. With three faces and target 2, a new photo with two faces has no such
    // person, so the target falls back to -1, the whole group. This happens before the signals, so
    // listeners never see a target beyond the count.
    if (m_makeupTarget >= m_previewFaces)
        m_makeupTarget = -1;
    if (facesChanged)
        Q_EMIT previewFacesChanged();
    // Emitted even when the count is the same, because the counting flag may have changed.
    Q_EMIT stateChanged();
}

// This and the following view setters change neither the draft nor the store. They emit
// stateChanged() only for a real change, which keeps a control that echoes its value from starting
// a loop.
void ColorsViewModel::setOriginal(bool on)
{
    if (on == m_original)
        return;
    m_original = on;
    Q_EMIT stateChanged();
}

void ColorsViewModel::setLive(bool on)
{
    if (on == m_live)
        return;
    m_live = on;
    Q_EMIT stateChanged();
}

void ColorsViewModel::setColorExpanded(bool open)
{
    if (open == m_colorExpanded)
        return;
    m_colorExpanded = open;
    Q_EMIT stateChanged();
}

void ColorsViewModel::setStylesExpanded(bool open)
{
    if (open == m_stylesExpanded)
        return;
    m_stylesExpanded = open;
    Q_EMIT stateChanged();
}

void ColorsViewModel::setAvailableHeight(int height)
{
    const int inspector = inspectorHeightFor(height);
    if (inspector == m_inspectorHeight)
        return;
    m_inspectorHeight = inspector;
    Q_EMIT stateChanged();
}

void ColorsViewModel::setBeautyGroup(BeautyFeature::Group group)
{
    if (group == m_beautyGroup)
        return;
    m_beautyGroup = group;
    Q_EMIT stateChanged();
}

void ColorsViewModel::setMakeupTarget(int target)
{
    // The range is -1 for the whole group up to the last selectable person, at most five: three
    // faces allow -1 to 2, eight faces -1 to 4.
    target = std::clamp(target, -1, std::min(m_previewFaces, 5) - 1);
    if (target == m_makeupTarget)
        return;
    m_makeupTarget = target;
    Q_EMIT stateChanged();
}

// ---------------------------------------------------------------------------------------
// Name, presets, actions

void ColorsViewModel::setName(const QString &name)
{
    // Edits are made on a copy. Changing m_draft in place would make the comparison in setDraft()
    // find no difference, and draftChanged() would not be emitted.
    ColorPreset draft = m_draft;
    draft.name = name;
    setDraft(std::move(draft));
}

// This fills only the draft, and the event keeps its preset until saveAndApply(). An unknown
// identifier leaves the draft as it is.
void ColorsViewModel::loadPreset(const QUuid &id)
{
    for (const ColorPreset &preset : m_store.library().presets) {
        if (preset.id == id) {
            setDraft(preset);
            return;
        }
    }
}

void ColorsViewModel::reset()
{
    // Only the draft returns to the default values; the event's preset is not touched.
    setDraft(ColorPreset());
}

bool ColorsViewModel::canSave() const
{
    // The whole draft is compared with the event's preset, so loading another preset from the
    // library can be applied even when nothing in it was edited.
    return !(m_draft == m_store.preset());
}

QString ColorsViewModel::saveHelp() const
{
    return canSave() ? QStringLiteral("Lưu thành preset mới và áp dụng cho sự kiện")
                     : QStringLiteral("Preset đang được áp dụng");
}

void ColorsViewModel::saveAndApply()
{
    // The draft becomes the stored copy, which equals the event's preset now.
    setDraft(m_store.applyPreset(m_draft));
}

bool ColorsViewModel::canDelete() const
{
    const QList<ColorPreset> &presets = m_store.library().presets;
    // The last preset cannot be deleted, and the draft must carry the identifier of a stored
    // preset, or there would be nothing to remove.
    return presets.size() >= 2
           && std::any_of(presets.begin(), presets.end(), [&](const ColorPreset &p) { return p.id == m_draft.id; });
}

QString ColorsViewModel::deleteTitle() const
{
    return QStringLiteral("Xóa preset '") + m_draft.name + QLatin1Char('\'');
}

void ColorsViewModel::deleteDraftPreset()
{
    // The rule is checked here as well, so that a call made without asking canDelete() first does
    // nothing.
    if (!canDelete())
        return;
    m_store.deletePreset(m_draft.id);
    // The deleted preset must not linger as the draft, so the page goes back to what the event
    // uses now.
    setDraft(m_store.preset());
}

QString ColorsViewModel::appliedLine() const
{
    return QStringLiteral("Đang áp dụng: ") + m_store.preset().name;
}

// ---------------------------------------------------------------------------------------
// Colour adjustments

void ColorsViewModel::setColorValue(double ColorPreset::*field, double value)
{
    ColorPreset draft = m_draft;
    // The value is stored as given; the ends of the slider table are not enforced here.
    draft.*field = value;
    setDraft(std::move(draft));
}

void ColorsViewModel::setEffect(const QString &effect)
{
    ColorPreset draft = m_draft;
    draft.effect = effect;
    setDraft(std::move(draft));
}

// ---------------------------------------------------------------------------------------
// Beauty controls

void ColorsViewModel::storeSettings(const BeautySettings &settings)
{
    // The beauty settings live inside the colour preset. All beauty and makeup setters read them
    // with settings(), change the copy and come back through here, so they share the comparison
    // and the signal of setDraft().
    ColorPreset draft = m_draft;
    draft.setBeautySettings(settings);
    setDraft(std::move(draft));
}

void ColorsViewModel::setBeautyOn(bool on)
{
    BeautySettings s = settings();
    if (on) {
        // Switching on goes through activated(), whereas switching off clears only the flag and
        // keeps the levels for later.
        storeSettings(s.activated());
    } else {
        s.enabled = false;
        storeSettings(s);
    }
}

void ColorsViewModel::setIntensity(double intensity)
{
    BeautySettings s = settings();
    s.intensity = intensity;
    storeSettings(s);
}

bool ColorsViewModel::canLighten() const
{
    const BeautySettings s = settings();
    // At intensity 0, or with beauty switched off, there is nothing left to lighten.
    return s.enabled && s.intensity > 0;
}

bool ColorsViewModel::canStrengthen() const
{
    const BeautySettings s = settings();
    return s.enabled && s.intensity < 1;
}

void ColorsViewModel::lighten()
{
    if (!canLighten())
        return;
    BeautySettings s = settings();
    const double lower = s.intensity - intensityStep;
    // The result stops at 0: 0.4 becomes 0.25, and 0.1 becomes 0 instead of -0.05.
    s.intensity = lower >= 0 ? lower : 0;
    storeSettings(s);
}

void ColorsViewModel::strengthen()
{
    if (!canStrengthen())
        return;
    BeautySettings s = settings();
    // The result stops at 1: 0.9 becomes 1, after which canStrengthen() answers false.
    s.intensity = std::min(s.intensity + intensityStep, 1.0);
    storeSettings(s);
}

void ColorsViewModel::setMakeupEnabled(bool on)
{
    BeautySettings s = settings();
    s.makeupEnabled = on;
    storeSettings(s);
}

void ColorsViewModel::applyStyle(const BeautyStyle &style)
{
    // A style replaces the beauty settings as a whole and is not merged with the draft's own. The
    // colour values of the preset stay.
    storeSettings(style.settings);
}

void ColorsViewModel::setLevel(BeautyFeature feature, double value)
{
    BeautySettings s = settings();
    s.setLevel(feature, value);
    storeSettings(s);
}

void ColorsViewModel::setFeatureEnabled(BeautyFeature feature, bool on)
{
    BeautySettings s = settings();
    s.setEnabled(feature, on);
    storeSettings(s);
}

void ColorsViewModel::resetGroup(BeautyFeature::Group group)
{
    BeautySettings s = settings();
    // Each feature gets level 0 but is switched on, so its own switch does not dim the row
    // afterwards. The settings are stored once after the loop, which gives a single draftChanged()
    // for the whole group.
    for (const BeautyFeature feature : group.features()) {
        s.setLevel(feature, 0);
        s.setEnabled(feature, true);
    }
    storeSettings(s);
}

bool ColorsViewModel::rowAllowed(BeautyFeature feature) const
{
    // Features that are not makeup ignore the makeup switch.
    return !feature.isMakeup() || settings().makeupEnabled;
}

qreal ColorsViewModel::rowOpacity(BeautyFeature feature) const
{
    // A row is fully opaque only when both the makeup rule and the feature's own switch allow it.
    return rowAllowed(feature) && settings().isEnabled(feature) ? 1.0 : dimmedOpacity;
}

// ---------------------------------------------------------------------------------------
// Makeup controls

QList<std::pair<int, QString>> ColorsViewModel::personOptions() const
{
    QList<std::pair<int, QString>> options;
    // With a single face there is nobody to choose between, so the list is empty.
    if (m_previewFaces < 2)
        return options;
    options.append({-1, QStringLiteral("Cả nhóm")});
    // The number is the target that setMakeupTarget() takes, while the title counts from 1. Three
    // faces give -1 and 0 to 2, and the cap of five matches the one in that setter.
    for (int i = 0; i < std::min(m_previewFaces, 5); ++i)
        options.append({i, QStringLiteral("Người ") + QString::number(i + 1)});
    return options;
}

QString ColorsViewModel::personCaption() const
{
    if (m_previewFaces < 2)
        return {};
    if (m_makeupTarget < 0)
        return QStringLiteral("Đang chỉnh cả nhóm. Chọn một người để trang điểm riêng.");
    return QStringLiteral("Đang chỉnh người ") + QString::number(m_makeupTarget + 1)
           + QStringLiteral(", tính từ trái sang phải.");
}

bool ColorsViewModel::lookMarked(const BeautyMakeupLook &look) const
{
    const BeautySettings s = settings();
    // For the group, a look is marked when applying it would change nothing. Editing a value the
    // look sets therefore removes the mark, without any stored name.
    if (m_makeupTarget < 0)
        return look.applied(s) == s;
    // A person's look is stored by name, so the names are compared. A person without a look of
    // their own matches none.
    return s.look(m_makeupTarget) == look.name;
}

void ColorsViewModel::pressLook(const BeautyMakeupLook &look)
{
    BeautySettings s = settings();
    // For the group the look's values are written into the shared settings; for one person only
    // its name is recorded under that person's index.
    if (m_makeupTarget < 0)
        storeSettings(look.applied(s));
    else {
        s.setLook(look.name, m_makeupTarget);
        storeSettings(s);
    }
}

QString ColorsViewModel::sharedLookTitle() const
{
    return QStringLiteral("Người ") + QString::number(m_makeupTarget + 1) + QStringLiteral(" dùng chung cả nhóm");
}

bool ColorsViewModel::sharedLookEnabled() const
{
    // Only a person who has a look of their own can go back to the shared one.
    return m_makeupTarget >= 0 && settings().look(m_makeupTarget).has_value();
}

void ColorsViewModel::clearPersonLook()
{
    if (m_makeupTarget < 0)
        return;
    BeautySettings s = settings();
    // Storing no look removes the person's entry and leaves the shared settings as they are.
    s.setLook(std::nullopt, m_makeupTarget);
    storeSettings(s);
}

bool ColorsViewModel::extraControlEnabled(BeautyFeature feature) const
{
    const BeautySettings s = settings();
    // Unlike rowAllowed(), this asks for the makeup switch whatever kind of feature is given.
    return s.makeupEnabled && s.isEnabled(feature);
}

void ColorsViewModel::setSwatch(QString BeautySettings::*field, const QString &hex)
{
    BeautySettings s = settings();
    // The text is stored as it comes, without checking that it is a colour.
    s.*field = hex;
    storeSettings(s);
}

void ColorsViewModel::setLipFinish(BeautyLipFinish finish)
{
    BeautySettings s = settings();
    s.lipFinish = finish;
    storeSettings(s);
}

void ColorsViewModel::setLashStyle(BeautyLashStyle style)
{
    BeautySettings s = settings();
    s.lashStyle = style;
    storeSettings(s);
}

// ---------------------------------------------------------------------------------------
// Live preview texts

const ColorPreset &ColorsViewModel::originalLivePreset()
{
    // A preset with default values, created once and shared, so callers may keep the reference.
    static const ColorPreset preset;
    return preset;
}

QString ColorsViewModel::liveBeautyStatus(int liveFaceCount) const
{
    // This comes first: while beauty is inactive the face count has no bearing on the text.
    if (!settings().isActive())
        return QStringLiteral("Xem trước màu trực tiếp • Beauty đang tắt");
    // The count also carries states: 0 means no face in the picture, -1 that detection is still
    // running and -2 that the analysis failed and is being tried again.
    switch (liveFaceCount) {
    case 0: return QStringLiteral("Đưa khuôn mặt vào khung để xem beauty");
    case -1: return QStringLiteral("Đang nhận diện khuôn mặt…");
    case -2: return QStringLiteral("Chưa phân tích được khuôn mặt • Đang thử lại");
    default: return QStringLiteral("Beauty trực tiếp • ") + QString::number(liveFaceCount) + QStringLiteral(" khuôn mặt");
    }
}
