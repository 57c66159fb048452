/*
 * Finds the addresses to offer to guests on the local network. `available` turns the system's
 * interface list into plain entries, reads the route table for the preferred interface and leaves
 * filtering and ordering to `select`. Only `available` touches the system; the other functions
 * work on their arguments alone.
 */
#include "Sharing/LocalNetworkAddress.h"

#include "Sharing/LocalPhotoServer.h"

#include <QFile>

#include <algorithm>

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

bool LocalNetworkAddress::usableName(const QString &name)
{
    // Must come before the "br" test below, which would accept "br-1a2b" as well.
    if (name.startsWith(u"br-"))
        return false;
    return name.startsWith(u"en") || name.startsWith(u"eth") || name.startsWith(u"wl") || name.startsWith(u"br")
           || name.startsWith(u"bridge");
}

QList<LocalNetworkAddress> LocalNetworkAddress::select(const QList<InterfaceEntry> &entries,
                                                       const std::optional<QString> &defaultRouteInterface)
{
    QList<LocalNetworkAddress> result;
    for (const InterfaceEntry &entry : entries) {
        if (!entry.ipv4 || !entry.up || entry.loopback || entry.pointToPoint || !usableName(entry.name))
            continue;
        if (!LocalPhotoServer::isPrivateIPv4(*entry.ipv4))
            continue;
        result.append({entry.name, *entry.ipv4});
    }
    std::stable_sort(result.begin(), result.end(), [&](const LocalNetworkAddress &a, const LocalNetworkAddress &b) {
        // Without a default route this is false for every entry, and the order falls back to name
        // and address.
        const bool aFirst = a.interface == defaultRouteInterface;
        const bool bFirst = b.interface == defaultRouteInterface;
        if (aFirst != bFirst)
            return aFirst;
        if (a.interface != b.interface)
            return a.interface < b.interface;
        return a.address < b.address;
    });
    return result;
}

std::optional<QString> LocalNetworkAddress::defaultRouteInterface(const QByteArray &routeTable)
{
    std::optional<QString> best;
    qint64 bestMetric = 0;
    const QList<QByteArray> lines = routeTable.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines[i].simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask …
        if (columns.size() < 8)
            continue;
        bool ok = false;
        const uint flags = columns[3].toUInt(&ok, 16);
        const qint64 metric = columns[6].toLongLong();
        if (!ok || !(flags & 0x1) || columns[1] != "00000000" || columns[7] != "00000000")
            continue;
        // With metrics 600 and then 100 the second route wins; on a tie the earlier line stays.
        if (!best || metric < bestMetric) {
            best = QString::fromLatin1(columns[0]);
            bestMetric = metric;
        }
    }
    return best;
}

QList<LocalNetworkAddress> LocalNetworkAddress::available()
{
    QList<InterfaceEntry> entries;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        InterfaceEntry entry;
        entry.name = QString::fromLocal8Bit(it->ifa_name);
        entry.up = it->ifa_flags & IFF_UP;
        entry.loopback = it->ifa_flags & IFF_LOOPBACK;
        entry.pointToPoint = it->ifa_flags & IFF_POINTOPOINT;
        // The address can be null for an interface without one; such entries stay without `ipv4`
        // and `select` drops them.
        if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET) {
            char host[1025] = {};
            if (::getnameinfo(it->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
                entry.ipv4 = QString::fromLatin1(host);
        }
        entries.append(entry);
    }
    ::freeifaddrs(list);
    QFile routes(QStringLiteral("/proc/net/route"));
    // An unreadable table counts as empty, which yields no default interface but still lists the
    // addresses.
    const QByteArray table = routes.open(QIODevice::ReadOnly) ? routes.read(1024 * 1024) : QByteArray();
    return select(entries, defaultRouteInterface(table));
}
