#pragma once
// Text helpers shared by the data model: counting and cutting texts by user-perceived
// characters (extended grapheme clusters) rather than by code units.

#include <QString>
#include <QStringList>

// The grapheme clusters of `text`, in order.
QStringList graphemeClusters(const QString &text);

// The first `count` grapheme clusters of `text` (the whole text when it has fewer).
QString firstGraphemes(const QString &text, qsizetype count);

// The number of grapheme clusters of `text`.
qsizetype graphemeCount(const QString &text);

// `text` without its last grapheme cluster.
QString withoutLastGrapheme(const QString &text);
