// Presets are the lpoptions instances of the queues ("lpoptions -p Queue/Name -o …"), read
// from the user's and the server's lpoptions through cupsGetDests2. A preset's settings are
// the options its line sets; paper, orientation, scaling and copies always come from the
// booth's own paper choice, never from a preset.
#include "Printing/Output.h"

#include <QCollator>
#include <QRegularExpression>

namespace {

// Matched by exact, case-sensitive name. A key added here is dropped from presets by applyPreset()
// but still shown by describePreset(), which reads the settings unfiltered.
const QSet<QString> &skippedKeys()
{
    static const QSet<QString> keys{
        // Paper, orientation and borders of the system's own print settings.
        QStringLiteral("com.apple.print.preset.PaperInfo"), QStringLiteral("com.apple.print.subTicket.paper_info_ticket"),
        QStringLiteral("EPSON.PrintModule.Setting.ApplicationPageRect"),
        QStringLiteral("EPSON.PrintModule.Setting.ApplicationPaperRect"),
        QStringLiteral("EPSON.PrintModule.Setting.PrinterName"), QStringLiteral("com.apple.print.PageFormat.PMOrientation"),
        QStringLiteral("com.apple.print.preset.Orientation"), QStringLiteral("com.apple.print.PageToPaperMappingMediaName"),
        QStringLiteral("com.apple.print.preset.displayName"), QStringLiteral("EPIJ_PageSize"),
        QStringLiteral("EPIJ_PageRegion"), QStringLiteral("EPIJ_Size"), QStringLiteral("cupsBorderlessScalingFactor"),
        QStringLiteral("EPIJ_RmMg"), QStringLiteral("EPIJ_Bdls"), QStringLiteral("EPIJ_exmg"),
        // Their CUPS counterparts.
        QStringLiteral("PageSize"), QStringLiteral("PageRegion"), QStringLiteral("media"), QStringLiteral("media-col"),
        QStringLiteral("orientation-requested"), QStringLiteral("landscape"), QStringLiteral("fit-to-page"),
        QStringLiteral("print-scaling"), QStringLiteral("scaling"), QStringLiteral("number-up"), QStringLiteral("copies"),
        QStringLiteral("StpBorderless"), QStringLiteral("StpiShrinkOutput")};
    return keys;
}

// The options whose choice names parsePPDChoices() keeps. An option that describePreset() should
// show by its display name has to be listed here, or its bare code appears.
const QStringList &readChoiceKeys()
{
    static const QStringList keys{QStringLiteral("MediaType"), QStringLiteral("EPIJ_Medi"), QStringLiteral("EPIJ_Qual"),
                                  QStringLiteral("EPIJ_PSrc"), QStringLiteral("EPIJ_CCor"), QStringLiteral("ColorModel")};
    return keys;
}

} // namespace

// Used twice: to filter a preset's keys and to clean a finished ticket. The prefix covers a whole
// family of keys, while the other names must match exactly.
bool PrintService::isEpsonSessionKey(const QString &key)
{
    return key.startsWith(QLatin1String("EPSON.PrintModule.Setting.")) || key == QLatin1String("EPIJClientInfo")
           || key == QLatin1String("EPIJPrinterPreset") || key == QLatin1String("EPIJSharedClient")
           || key == QLatin1String("EPIJSystemLanguage");
}

bool PrintService::isSkippedPresetKey(const QString &key)
{
    return skippedKeys().contains(key) || isEpsonSessionKey(key);
}

// Makes queue names comparable by mapping both spaces and hyphens to underscores: "Booth-1 Photo"
// becomes "Booth_1_Photo".
QString PrintService::printerKey(const QString &printer)
{
    QString key = printer;
    return key.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('-'), QLatin1Char('_'));
}

// Either name may contain the other, so "Booth 1" and "Booth-1-Photo" belong together. The check
// for an empty key is needed because each string contains the empty one, which would match a
// nameless printer with all queues.
bool PrintService::presetFileBelongs(const QString &printer, const QString &otherQueue)
{
    const QString key = printerKey(printer);
    const QString suffix = printerKey(otherQueue);
    if (!key.isEmpty() && (suffix.contains(key) || key.contains(suffix)))
        return true;
    return printer.contains(QLatin1String("L8050")) && suffix.contains(QLatin1String("L8050"));
}

namespace {

// Finder's order: runs of digits compare as numbers, the rest by the collator without case.
int finderCompare(const QCollator &collator, QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i].isDigit(), db = b[j].isDigit();
        qsizetype ei = i, ej = j;
        // Each run ends where digits change to other characters or back. A run holds at least one
        // character, so the outer loop moves on each time.
        while (ei < a.size() && a[ei].isDigit() == da)
            ++ei;
        while (ej < b.size() && b[ej].isDigit() == db)
            ++ej;
        const QStringView ra = a.mid(i, ei - i), rb = b.mid(j, ej - j);
        int order = 0;
        // Only two digit runs compare as numbers; a digit run against text goes to the collator.
        if (da && db) {
            QStringView na = ra, nb = rb;
            // Leading zeros are dropped down to one last digit, so "000" stays "0" and "007"
            // equals "7".
            while (na.size() > 1 && na.front() == u'0')
                na = na.mid(1);
            while (nb.size() > 1 && nb.front() == u'0')
                nb = nb.mid(1);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text. So 2 sorts before 10, and long runs can't overflow an integer type.
            order = na.size() != nb.size() ? (na.size() < nb.size() ? -1 : 1) : na.compare(nb);
        } else {
            order = collator.compare(ra, rb);
        }
        if (order != 0)
            return order < 0 ? -1 : 1;
        i = ei;
        j = ej;
    }
    // All shared runs were equal, so the name with something left over sorts after the other.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

QStringList PrintService::sortedPresetNames(QStringList names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto settingsLike = [](const QString &name) {
        return name.contains(QStringLiteral("Cài đặt")) || name.contains(QLatin1String("Settings"));
    };
    // Names that look like settings go last, the rest come in Finder order: "Settings 1", "Photo
    // 10", "photo 2" become "photo 2", "Photo 10", "Settings 1". Names that compare equal, such as
    // "A" and "a", keep their incoming order thanks to the stable sort.
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const bool sa = settingsLike(a), sb = settingsLike(b);
        if (sa != sb)
            return !sa;
        return finderCompare(collator, a, b) < 0;
    });
    return names;
}

QStringList PrintService::systemPresets(const QString &printer)
{
    QStringList names;
    for (const Cups::Instance &instance : Cups::listInstances()) {
        // Related queues can carry an instance of the same name, which is listed once.
        // loadPresetSettings() later decides whose options that name stands for.
        if ((instance.queue == printer || presetFileBelongs(printer, instance.queue)) && !names.contains(instance.name))
            names.append(instance.name);
    }
    return sortedPresetNames(names);
}

std::optional<PrintOptions> PrintService::loadPresetSettings(const QString &presetName, const QString &printer)
{
    // An empty name means no preset was chosen, and gives the same result as an unknown one.
    if (presetName.isEmpty())
        return std::nullopt;
    const QList<Cups::Instance> instances = Cups::listInstances();
    // The queue's own instance first, then those of the other queues in listing order.
    for (const Cups::Instance &instance : instances) {
        if (instance.queue == printer && instance.name == presetName)
            return instance.options;
    }
    // This fallback takes the name from whichever queue has it, without asking
    // presetFileBelongs().
    for (const Cups::Instance &instance : instances) {
        if (instance.name == presetName)
            return instance.options;
    }
    return std::nullopt;
}

// Merges a preset into the ticket in three steps: drop the keys a preset may not set, keep what
// the driver declares, then write the rest into the ticket's options. An unknown preset returns
// early and leaves the ticket untouched.
void PrintService::applyPreset(const QString &presetName, PrintTicket &ticket, const QString &printer)
{
    const std::optional<PrintOptions> settings = loadPresetSettings(presetName, printer);
    if (!settings)
        return;
    PrintOptions wanted;
    for (const auto &[key, value] : *settings) {
        if (!isSkippedPresetKey(key))
            wanted.append({key, value});
    }
    // Only what the queue's driver declares reaches the job.
    for (const auto &[key, value] : Cups::declaredOptions(printer, wanted))
        setPrintOption(ticket.options, key, value);
    // Goes over the whole ticket, so session keys that were there before the preset are removed as
    // well.
    removeEpsonSessionMetadata(ticket);
}

void PrintService::removeEpsonSessionMetadata(PrintTicket &ticket)
{
    ticket.options.removeIf([](const auto &option) { return isEpsonSessionKey(option.first); });
}

// Turns PPD choice lines into a table of option, code and display name. The line *MediaType
// Glossy/Glossy Paper: "" yields table["MediaType"]["Glossy"] = "Glossy Paper".
PPDChoiceTable PrintService::parsePPDChoices(const QString &text)
{
    PPDChoiceTable table;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char('*')))
            continue;
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space < 0)
            continue;
        const QString key = line.mid(1, space - 1).toString();
        // The key is the text between the asterisk and the first space, so *OpenUI and
        // *DefaultMediaType: lines drop out here.
        if (!readChoiceKeys().contains(key))
            continue;
        const QStringView rest = line.mid(space + 1);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        // A choice without a display name has no slash before the colon and is left out;
        // describePreset() then falls back to its code.
        if (slash < 0 || colon < 0 || slash >= colon)
            continue;
        auto trim = [](QStringView v) {
            while (!v.isEmpty() && (v.front() == u' ' || v.front() == u'\t'))
                v = v.mid(1);
            while (!v.isEmpty() && (v.back() == u' ' || v.back() == u'\t' || v.back() == u'\r'))
                v.chop(1);
            return v.toString();
        };
        const QString code = trim(rest.left(slash));
        const QString display = trim(rest.mid(slash + 1, colon - slash - 1));
        // If a code occurs twice for one option, the later line wins.
        if (!code.isEmpty() && !display.isEmpty())
            table[key][code] = display;
    }
    return table;
}

// Returns the choice names of a queue's driver, parsed once per model, so that queues with the
// same driver model share one table. An unknown driver gives an empty table and isn't cached.
PPDChoiceTable PrintService::ppdChoices(const QString &printer)
{
    const Cups::DriverInfo driver = Cups::readDriver(printer);
    if (!driver.known)
        return {};
    {
        // The lock covers only the lookup and, further down, the insertion. Reading and parsing
        // the PPD run unlocked, so two threads may both do that work for one model, and the later
        // insert replaces the earlier.
        std::lock_guard lock(m_ppdMutex);
        const auto found = m_ppdCache.constFind(driver.model);
        if (found != m_ppdCache.cend())
            return *found;
    }
    const QByteArray bytes = Cups::ppdText(printer);
    // PPDs are UTF-8 or ISO 8859-1.
    QString text = QString::fromUtf8(bytes);
    // A replacement character shows that the bytes weren't valid UTF-8. ISO 8859-1 maps each byte
    // to a character, so the second decoding can't fail.
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(bytes);
    const PPDChoiceTable table = parsePPDChoices(text);
    std::lock_guard lock(m_ppdMutex);
    m_ppdCache.insert(driver.model, table);
    return table;
}

// Gives the preset's raw media code, not its display name. No value comes back both for an unknown
// preset and for one that sets neither option.
std::optional<QString> PrintService::presetMediaCode(const QString &presetName, const QString &printer)
{
    const std::optional<PrintOptions> settings = loadPresetSettings(presetName, printer);
    if (!settings)
        return std::nullopt;
    if (const std::optional<QString> media = printOption(*settings, QStringLiteral("MediaType")))
        return media;
    return printOption(*settings, QStringLiteral("EPIJ_Medi"));
}

// Builds the rows an operator sees for a preset, in fixed order, each with a label, a value and a
// symbol name. Options that are missing or empty produce no row.
QList<PresetDetail> PrintService::describePreset(const PrintOptions &settings, const PPDChoiceTable &choices)
{
    auto textOf = [&](const char *key) -> std::optional<QString> {
        const std::optional<QString> v = printOption(settings, QLatin1String(key));
        return v && !v->isEmpty() ? v : std::nullopt;
    };
    // value() returns an empty entry for an unknown option or code, so the lookup adds nothing to
    // the table and the bare code is shown instead.
    auto named = [&](const char *key, const QString &code) {
        const QString display = choices.value(QLatin1String(key)).value(code);
        return display.isEmpty() ? QStringLiteral("Mã ") + code : display;
    };
    QList<PresetDetail> rows;
    // Both options are looked up among the MediaType choices, whichever of them supplied the code.
    if (const auto media = textOf("MediaType") ? textOf("MediaType") : textOf("EPIJ_Medi"))
        rows.append({QStringLiteral("Loại giấy"), named("MediaType", *media), QStringLiteral("doc.plaintext")});
    if (const auto quality = textOf("EPIJ_Qual"))
        rows.append({QStringLiteral("Chất lượng"), named("EPIJ_Qual", *quality), QStringLiteral("dial.high.fill")});
    if (const auto resolution = textOf("Resolution"))
        rows.append({QStringLiteral("Độ phân giải"), *resolution, QStringLiteral("sparkles")});
    if (const auto source = textOf("EPIJ_PSrc"))
        rows.append({QStringLiteral("Nguồn giấy"), named("EPIJ_PSrc", *source), QStringLiteral("tray.and.arrow.down")});
    // Colour correction and ICC profile share one row, joined by a bullet when both are set.
    QStringList colour;
    if (const auto correction = textOf("EPIJ_CCor"))
        colour.append(named("EPIJ_CCor", *correction));
    if (const auto profile = textOf("APCustomColorMatchingProfile"))
        colour.append(QStringLiteral("ICC ") + *profile);
    if (!colour.isEmpty())
        rows.append({QStringLiteral("Quản lý màu"), colour.join(QStringLiteral(" • ")),
                     QStringLiteral("circle.hexagongrid.fill")});
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const std::pair<const char *, const char *> adjustments[] = {{"EPIJ_Brit", "Sáng"},    {"EPIJ_Cont", "Tương phản"},
                                                                 {"EPIJ_Satu", "Bão hòa"}, {"EPIJ_Cyan", "Lục lam"},
                                                                 {"EPIJ_Mage", "Đỏ tươi"}, {"EPIJ_Yell", "Vàng"}};
    QStringList tuned;
    // Only non-zero whole numbers are shown: "12" becomes "+12" and "-5" becomes "−5", while "0",
    // "1.5" and numbers too large for 64 bits are passed over.
    for (const auto &[key, label] : adjustments) {
        const std::optional<QString> v = textOf(key);
        if (!v || !whole.match(*v).hasMatch())
            continue;
        bool ok = false;
        const qlonglong n = v->toLongLong(&ok);
        if (!ok || n == 0)
            continue;
        // The sign is written separately to get a real minus character, hence the negated number
        // after it.
        tuned.append(QString::fromUtf8(label) + QLatin1Char(' ') + (n > 0 ? QStringLiteral("+") : QStringLiteral("\u2212"))
                     + QString::number(n > 0 ? n : -n));
    }
    if (!tuned.isEmpty())
        rows.append({QStringLiteral("Tinh chỉnh màu"), tuned.join(QStringLiteral(" · ")), QStringLiteral("slider.horizontal.3")});
    return rows;
}

// The driver is read only once the preset is found. The names come from `printer`'s PPD even if
// the settings were taken from another queue.
QList<PresetDetail> PrintService::presetDetails(const QString &presetName, const QString &printer)
{
    const std::optional<PrintOptions> settings = loadPresetSettings(presetName, printer);
    if (!settings)
        return {};
    return describePreset(*settings, ppdChoices(printer));
}
