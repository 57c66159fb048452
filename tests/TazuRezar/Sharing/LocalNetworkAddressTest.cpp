// Which of the booth's addresses go into guest links, by Linux interface names.

#include "Sharing/LocalNetworkAddress.h"

#include <gtest/gtest.h>

namespace {

// The tests feed made-up interface rows and a made-up kernel route table to LocalNetworkAddress,
// so their results do not depend on the machine; the last test alone reads the real interfaces.
// Rows go through select together with the name of the default route's interface, and ids turns
// the chosen addresses into name:address strings, which makes both the choice and the order easy
// to compare.
LocalNetworkAddress::InterfaceEntry entry(const char *name, std::optional<const char *> ipv4, bool up = true,
                                          bool loopback = false, bool pointToPoint = false)
{
    // A null-free way to say "no IPv4": nullopt stays nullopt and is not turned into an empty
    // string.
    return {QString::fromLatin1(name), ipv4 ? std::optional(QString::fromLatin1(*ipv4)) : std::nullopt, up, loopback,
            pointToPoint};
}

QStringList ids(const QList<LocalNetworkAddress> &list)
{
    QStringList out;
    for (const auto &a : list)
        out.append(a.id());
    return out;
}

} // namespace

TEST(LocalNetworkAddress, LinuxInterfacesAndTheDefaultRouteFirst)
{
    const QList<LocalNetworkAddress::InterfaceEntry> entries{
        entry("lo", "127.0.0.1", true, true),
        entry("wlp2s0", "192.168.1.20"),
        entry("wlp2s0", std::nullopt),              // its IPv6 address
        entry("enp3s0", "10.0.0.4"),
        entry("enp3s0", "10.0.0.3"),
        entry("eth1", "8.8.4.4"),                    // public: never listed
        entry("docker0", "172.17.0.1"),
        entry("br-1a2b3c", "172.18.0.1"),
        entry("virbr0", "192.168.122.1"),
        entry("br0", "192.168.50.2"),
        entry("bridge100", "192.168.2.1"),
        entry("tun0", "10.8.0.2", true, false, true),
        entry("wg0", "10.9.0.2"),
        entry("wlan1", "192.168.3.3", false),        // down
        entry("eno1", "169.254.7.7"),
        entry("enx1", "10.1.0.1", true, false, true) // point-to-point
    };
    // The route's interface leads although its name sorts last; the rest follow by name, then
    // address.
    EXPECT_EQ(ids(LocalNetworkAddress::select(entries, QStringLiteral("wlp2s0"))),
              (QStringList{QStringLiteral("wlp2s0:192.168.1.20"), QStringLiteral("br0:192.168.50.2"),
                           QStringLiteral("bridge100:192.168.2.1"), QStringLiteral("eno1:169.254.7.7"),
                           QStringLiteral("enp3s0:10.0.0.3"), QStringLiteral("enp3s0:10.0.0.4")}));
    // Without a default route: by name, then address. With the route on Ethernet: it leads.
    EXPECT_EQ(ids(LocalNetworkAddress::select(entries, std::nullopt)).first(), QStringLiteral("br0:192.168.50.2"));
    // Both addresses of the route's interface move to the front, still sorted between themselves.
    EXPECT_EQ(ids(LocalNetworkAddress::select(entries, QStringLiteral("enp3s0"))).mid(0, 2),
              (QStringList{QStringLiteral("enp3s0:10.0.0.3"), QStringLiteral("enp3s0:10.0.0.4")}));
    EXPECT_TRUE(LocalNetworkAddress::select({}, std::nullopt).isEmpty());
}

TEST(LocalNetworkAddress, DefaultRouteFromTheKernelTable)
{
    // A default route has destination and mask 00000000, which rules out docker0. eth9 has the
    // lowest metric, 1, but its flags 0002 lack the "up" bit 0001. Of the two left, enp3s0 with
    // metric 100 is expected over wlp2s0 with 600.
    const QByteArray table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "enp3s0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth9\t00000000\t0101A8C0\t0002\t0\t0\t1\t00000000\t0\t0\t0\n";   // not up
    EXPECT_EQ(LocalNetworkAddress::defaultRouteInterface(table), QStringLiteral("enp3s0"));
    // A table with just a header and an empty one both give no interface.
    EXPECT_EQ(LocalNetworkAddress::defaultRouteInterface("Iface\tDestination\n"), std::nullopt);
    EXPECT_EQ(LocalNetworkAddress::defaultRouteInterface({}), std::nullopt);
}

TEST(LocalNetworkAddress, TheMachinesOwnListFollowsTheRule)
{
    // The list differs by machine, and an empty one passes too.
    for (const LocalNetworkAddress &a : LocalNetworkAddress::available()) {
        EXPECT_TRUE(LocalNetworkAddress::usableName(a.interface)) << a.id().toStdString();
        EXPECT_NE(a.address, u"127.0.0.1");
    }
}
