// The store's answers about frames, presets and paper, and its small bookkeeping changes:
// the paper counter, the printers' papers, imported pictures, the colour presets and the
// booking of printed sheets.
#include "Store/RezarStore.h"

#include "Store/StoreFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

QList<FrameTemplate> RezarStore::enabledFrames() const
{
    QList<FrameTemplate> frames;
    for (const FrameTemplate &frame : currentEvent().templates) {
        if (frame.enabled && !frame.effectiveSlots().isEmpty())
            frames.append(frame);
    }
    return frames;
}

ColorPreset RezarStore::preset() const
{
    const std::optional<QUuid> id = currentEvent().settings.presetID;
    if (id) {
        for (const ColorPreset &candidate : m_library.presets) {
            if (candidate.id == *id)
                return candidate;
        }
    }
    return m_library.presets.first();
}

std::optional<qint64> RezarStore::paperLeft() const
{
    const EventSettings &settings = currentEvent().settings;
    if (!settings.trackPaper)
        return std::nullopt;
    return settings.paperRemaining;
}

void RezarStore::consumePaper(qint64 sheets)
{
    RezarEvent *event = editableCurrentEvent();
    if (!event)
        return;
    EventSettings &settings = event->settings;
    if (!settings.trackPaper || sheets < 1)
        return;
    settings.paperRemaining = std::max<qint64>(0, settings.paperRemaining - sheets);
    Q_EMIT libraryChanged();
    save();
}

void RezarStore::normalizePrinterPapers()
{
    if (!m_services.reconcilePapers || !m_services.primaryPrinter || !m_services.printerForPaper)
        return;
    const EventSettings old = currentEvent().settings;
    const QString primary = m_services.primaryPrinter(old);
    const QString strip = m_services.printerForPaper(Paper::strip, old);
    const EventSettings fitted = m_services.reconcilePapers(old, primary, strip);
    RezarEvent *event = editableCurrentEvent();
    if (!event || fitted == old)
        return;
    event->settings = fitted;
    Q_EMIT libraryChanged();
    save();
    if (fitted.defaultPaper != old.defaultPaper || fitted.pairSheet != old.pairSheet)
        setNotice(QStringLiteral("Đã chuyển khổ giấy/tờ ghép về lựa chọn phù hợp với máy in. "
                                 "Khung ảnh cũ được giữ nguyên để chỉnh sửa."));
}

bool RezarStore::hasPrinterSelection() const
{
    const EventSettings &settings = currentEvent().settings;
    if (!settings.primaryPrinter.isEmpty() || !settings.stripPrinter.isEmpty())
        return true;
    return m_services.installedPrinterCount && m_services.installedPrinterCount() > 0;
}

bool RezarStore::canPrintFrame(const FrameTemplate &frame) const
{
    if (!hasPrinterSelection())
        return true;
    const EventSettings &settings = currentEvent().settings;
    const Paper paper = frame.paper;
    const QString printer = m_services.printerForPaper ? m_services.printerForPaper(paper, settings) : QString();
    if (m_services.printerSupports && !m_services.printerSupports(printer, paper, settings.pairStrips, settings.pairSheet))
        return false;
    const QString primary = m_services.primaryPrinter ? m_services.primaryPrinter(settings) : QString();
    return !m_services.loadedPaperAllows || m_services.loadedPaperAllows(paper, settings, printer == primary);
}

namespace {

// The longest chosen name a copy keeps, in bytes as the file system stores it: room is left
// for the "-2"… that makes it unique, within the usual 255 a name may have.
constexpr qsizetype largestKeptNameBytes = 200;

// Whether `name` may name a file of "Assets" as it is: not hidden, nothing that is a
// separator elsewhere, no control or invisible formatting character (a right-to-left mark
// can disguise the extension), nothing the system could not decode, not too long.
bool keepsItsName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))
        || QFile::encodeName(name).size() > largestKeptNameBytes)
        return false;
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QChar::ReplacementCharacter
            || category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
    }
    return true;
}

} // namespace

QString RezarStore::copyIntoAssets(const QString &root, const QString &picked, AssetName naming,
                                   const Async::CancellationToken &cancel)
{
    const QString assets = root + QStringLiteral("/Assets");
    StoreFiles::makeFolder(assets);
    const QFileInfo chosen(picked);
    const QString suffix = chosen.suffix();
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString base = naming == AssetName::picked && keepsItsName(chosen.fileName()) ? chosen.completeBaseName()
                                                                                        : QString();
    return StoreFiles::copyIntoFolder(
        picked, assets,
        [&](int attempt) {
            // "hoa.png", "hoa-2.png", "hoa-3.png"…, a UUID when the name cannot be kept or
            // every numbered name is taken.
            if (base.isEmpty() || attempt >= 900)
                return uuidText(QUuid::createUuid()) + extension;
            return attempt == 0 ? base + extension : base + QLatin1Char('-') + QString::number(attempt + 1) + extension;
        },
        cancel);
}

QCoro::Task<std::optional<QString>> RezarStore::importImage()
{
    if (!m_services.chooseImageFile)
        co_return std::nullopt;
    const std::optional<QString> picked = m_services.chooseImageFile();
    if (!picked || picked->isEmpty())
        co_return std::nullopt;
    QPointer<RezarStore> self(this);
    std::optional<QString> copy;
    // Named before it is awaited (GCC 12 may destroy a temporary awaiter twice).
    auto copying = onFileWorker([root = m_root, picked = *picked, cancel = m_fileWorkCancel] {
        return copyIntoAssets(root, picked, AssetName::fresh, cancel);
    });
    try {
        copy = co_await copying;
    } catch (const Async::Cancelled &) {
        co_return std::nullopt;   // the store went
    } catch (const std::exception &e) {
        if (self)
            self->setError(StoreFiles::describe(e));
        co_return std::nullopt;
    }
    co_return copy;
}

void RezarStore::deletePreset(const QUuid &id)
{
    if (m_library.presets.size() < 2) {
        setError(QStringLiteral("Cần giữ lại ít nhất một preset màu."));
        return;
    }
    const auto found = std::find_if(m_library.presets.begin(), m_library.presets.end(),
                                    [&](const ColorPreset &p) { return p.id == id; });
    if (found == m_library.presets.end())
        return;
    const QString name = found->name;
    m_library.presets.erase(found);
    RezarEvent *event = editableCurrentEvent();
    if (event && event->settings.presetID == id)
        event->settings.presetID = m_library.presets.first().id;
    Q_EMIT libraryChanged();
    save();
    setNotice(QStringLiteral("Đã xóa preset '") + name + QStringLiteral("'."));
}

ColorPreset RezarStore::applyPreset(const ColorPreset &draft)
{
    ColorPreset copy = draft;
    copy.id = QUuid::createUuid();
    m_library.presets.append(copy);
    if (RezarEvent *event = editableCurrentEvent())
        event->settings.presetID = copy.id;
    Q_EMIT libraryChanged();
    save();   // a failure is reported by the save; the preset is applied all the same
    setNotice(QStringLiteral("Đã áp dụng preset ") + copy.name + QStringLiteral(" cho ảnh của sự kiện."));
    return copy;
}

std::optional<SessionRecord> RezarStore::bookSheets(const std::optional<QUuid> &sessionID, qint64 sheets)
{
    std::optional<SessionRecord> stored;
    if (sessionID) {
        if (SessionRecord *record = storedSession(*sessionID)) {
            record->printJobs += sheets;
            stored = *record;
            Q_EMIT libraryChanged();
            save();
        }
    }
    consumePaper(sheets);
    return stored;
}
