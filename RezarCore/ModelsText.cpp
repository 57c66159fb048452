#include "RezarCore/ModelsText.h"

#include <QTextBoundaryFinder>

QStringList graphemeClusters(const QString &text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

QString firstGraphemes(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    // Fewer code units than clusters asked for: nothing to cut.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (finder.position() > 0 && ++seen == count)
            return text.left(finder.position());
    }
    return text;
}
