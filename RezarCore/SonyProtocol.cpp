#include "RezarCore/SonyProtocol.h"

#include <QRegularExpression>

#include <optional>

namespace SonyProtocol {
namespace {

QString trimmedBlanks(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.mid(from, to - from).toString();
}

void close(std::optional<CameraProperty> &open, QList<CameraProperty> &result)
{
    if (!open)
        return;
    open->currentValue = 0;
    for (const CameraChoice &choice : open->choices) {
        if (choice.title == open->current) {
            open->currentValue = choice.index;
            break;
        }
    }
    result.append(std::move(*open));
    open.reset();
}

} // namespace

QList<SonyDevice> devices(const QString &output)
{
    static const QRegularExpression port(QStringLiteral("\\s+(usb:\\d+,\\d+)\\s*$"));
    QList<SonyDevice> result;
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = port.match(line);
        if (!match.hasMatch())
            continue;
        const QString model = trimmedBlanks(QStringView(line).left(match.capturedStart(0)));
        if (!model.toLower().contains(u"sony"))
            continue;
        result.append(SonyDevice{model, trimmedBlanks(match.capturedView(0)), QString()});
    }
    return result;
}

QList<CameraProperty> properties(const QString &output)
{
    QList<CameraProperty> result;
    std::optional<CameraProperty> open;
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'/')) {
            close(open, result);
            open = CameraProperty(line);
        } else if (line == u"END") {
            close(open, result);
        } else if (line.startsWith(u"Label: ")) {
            if (open)
                open->label = line.mid(7);
        } else if (line.startsWith(u"Current: ")) {
            if (open)
                open->current = line.mid(9);
        } else if (line.startsWith(u"Readonly: ")) {
            if (open)
                open->readOnly = line.mid(10) == u"1";
        } else if (line.startsWith(u"Choice: ")) {
            const QString rest = line.mid(8);
            const qsizetype blank = rest.indexOf(u' ');
            if (blank <= 0)
                continue;
            bool ok = false;
            const qlonglong index = rest.left(blank).toLongLong(&ok);
            if (!ok || !open)
                continue;
            open->choices.append(CameraChoice{index, rest.mid(blank + 1)});
        }
    }
    close(open, result);
    return result;
}

QStringList captureArguments(const SonyDevice &device, const QString &pattern)
{
    return {QStringLiteral("--camera"), device.model, QStringLiteral("--port"), device.port,
            QStringLiteral("--capture-image-and-download"), QStringLiteral("--keep"),
            QStringLiteral("--filename"), pattern};
}

} // namespace SonyProtocol
