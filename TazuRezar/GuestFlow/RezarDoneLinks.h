#pragma once
// The done screen's derived values: the sheets printed for the shown session and the links
// its QR drawer, status strip and print can show. Plain functions of the guest session's
// state and the library, read afresh on every call (the share link and the printed sheets
// change after the session was finished; the library's copy of the record wins).
//
// Only absolute http or https links with a host, without white space or control characters
// and at most 2048 characters long, are ever turned into a QR code or copied; any other text
// counts as no link.

#include "RezarCore/ModelsSession.h"

#include <QString>

#include <optional>

class RezarViewModel;

namespace RezarDoneLinks {

constexpr int maximumLinkLength = 2048;

// Whether a text may become a QR code or clipboard text.
bool isShareableLink(const QString &link);
// The text trimmed of white space and line breaks, when that is a shareable link.
std::optional<QString> shareable(const std::optional<QString> &text);

// The library's copy of the shown session (same id), else the model's `result`.
std::optional<SessionRecord> shownRecord(const RezarViewModel &model);

qint64 printedSheets(const RezarViewModel &model);
std::optional<QString> sessionShareLink(const RezarViewModel &model);
std::optional<QString> albumShareLink(const RezarViewModel &model);
bool currentQRUsesLocal(const RezarViewModel &model);
std::optional<QString> currentQRLink(const RezarViewModel &model);

} // namespace RezarDoneLinks
