#pragma once
// Text helpers shared by the data model: counting and cutting texts by user-perceived
// characters (extended grapheme clusters) rather than by code units, and folding diacritics.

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

// `text` decomposed (NFD) with its combining marks left out: "Hoà" gives "Hoa", "Đà Nẵng"
// gives "Đa Nang" (the stroke of "Đ" is part of the letter, not a mark). The album code and
// the search of names without diacritics both fold through it.
QString withoutMarks(const QString &text);
