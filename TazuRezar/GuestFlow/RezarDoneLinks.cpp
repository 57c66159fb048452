/*
 * Derives the done screen's links from the guest session, the settings and the library. The link
 * functions pick a candidate and return it through shareable, so a text that fails the check
 * counts as no link. currentQRUsesLocal settles booth or Internet, and currentQRLink follows it.
 */
#include "GuestFlow/RezarDoneLinks.h"

#include "GuestFlow/RezarViewModel.h"
#include "Store/RezarStore.h"

#include <QUrl>

namespace RezarDoneLinks {

namespace {

// The pointer refers to an element of the library's list, so callers read or copy it at once
// instead of keeping it. Null without a result or when no id matches.
const SessionRecord *libraryCopy(const RezarViewModel &model)
{
    if (!model.session().result())
        return nullptr;
    for (const SessionRecord &record : model.store().library().sessions) {
        if (record.id == model.session().result()->id)
            return &record;
    }
    return nullptr;
}

} // namespace

bool isShareableLink(const QString &link)
{
    if (link.isEmpty() || link.size() > maximumLinkLength)
        return false;
    // Format characters, such as a zero-width space, are invisible and not caught by isSpace.
    for (const QChar c : link) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

std::optional<QString> shareable(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (!isShareableLink(trimmed))
        return std::nullopt;
    return trimmed;
}

std::optional<SessionRecord> shownRecord(const RezarViewModel &model)
{
    if (const SessionRecord *copy = libraryCopy(model))
        return *copy;
    return model.session().result();
}

qint64 printedSheets(const RezarViewModel &model)
{
    if (!model.session().result())
        return 0;
    const SessionRecord *copy = libraryCopy(model);
    return copy ? copy->printJobs : model.session().result()->printJobs;
}

std::optional<QString> sessionShareLink(const RezarViewModel &model)
{
    if (!model.settings().cloudEnabled || !model.session().result())
        return std::nullopt;
    const SessionRecord *copy = libraryCopy(model);
    // A stored copy with a share link set wins, even when that link is blank.
    const std::optional<QString> candidate =
        copy && copy->shareURL ? copy->shareURL : model.session().result()->shareURL;
    return shareable(candidate);
}

std::optional<QString> albumShareLink(const RezarViewModel &model)
{
    if (!model.settings().cloudEnabled)
        return std::nullopt;
    return shareable(RezarStore::masterAlbumURL(model.event()));
}

bool currentQRUsesLocal(const RezarViewModel &model)
{
    const EventSettings &settings = model.settings();
    // With the cloud off, the album tab falls through and is treated like the session's tab.
    if (model.doneDrawers().qrTab() == 1 && settings.cloudEnabled)
        return false;
    if (!settings.localSharingEnabled)
        return false;
    if (!model.doneDrawers().qrUsesInternet())
        return true;
    // The Internet choice only holds while the cloud is on: with local sharing on and the cloud
    // off, the answer is still local.
    return !settings.cloudEnabled;
}

std::optional<QString> currentQRLink(const RezarViewModel &model)
{
    if (model.doneDrawers().qrTab() == 1 && model.settings().cloudEnabled)
        return albumShareLink(model);
    // A local link that fails the check yields none; the cloud link is not tried in its place.
    if (currentQRUsesLocal(model) && model.session().result())
        return shareable(model.sharing().localShareURL(*model.session().result()));
    return sessionShareLink(model);
}

} // namespace RezarDoneLinks
