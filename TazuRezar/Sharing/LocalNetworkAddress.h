#pragma once
// The booth's own addresses that can go into a Wi-Fi guest link: private IPv4 addresses
// of interfaces that are up, not loopback and not point-to-point, on Ethernet, Wi-Fi or
// bridge interfaces ("en…", "eth…", "wl…", "br…", "bridge…"; not the "br-…" bridges that
// containers make). The interface of the default IPv4 route comes first, then the others
// by name, then by address.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct LocalNetworkAddress {
    QString interface;
    QString address;   // dotted IPv4 text

    QString id() const { return interface + u':' + address; }
    friend bool operator==(const LocalNetworkAddress &, const LocalNetworkAddress &) = default;

    // One entry of the system's interface-address list.
    struct InterfaceEntry {
        QString name;
        std::optional<QString> ipv4;   // numeric text of an IPv4 address, none for other families
        bool up = false;
        bool loopback = false;
        bool pointToPoint = false;
    };

    // Reads the interface list and the kernel's route table each time.
    static QList<LocalNetworkAddress> available();
    // The rule above over given entries and default-route interface.
    static QList<LocalNetworkAddress> select(const QList<InterfaceEntry> &entries,
                                             const std::optional<QString> &defaultRouteInterface);
    // The interface of the default IPv4 route in the text of /proc/net/route (the lowest
    // metric among routes that are up), none when there is none.
    static std::optional<QString> defaultRouteInterface(const QByteArray &routeTable);
    static bool usableName(const QString &name);
};
