/*
 * Decides whether the machine has a usable default route. It reads the kernel's IPv4 and IPv6
 * route tables under a root prefix and checks that the route's interface is not down. The result
 * is empty only when neither table can be read. It is true at the first default route found, and
 * false otherwise.
 */
#include "Connectivity.h"

#include "settings/FileHelpers.h"

#include <QFile>
#include <QStringList>

// The trailing separator lets relative paths like "proc/net/route" be appended, so the root can
// point at a copied tree.
LinuxConnectivity::LinuxConnectivity(QString root) : m_root(WithTrailingSeparator(root)) {}

namespace {
QByteArray readAll(const QString &path, bool &ok)
{
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.readAll() : QByteArray();
}
} // namespace

std::optional<bool> LinuxConnectivity::query() const
{
    bool ok4 = false, ok6 = false;
    const QByteArray v4 = readAll(m_root + QStringLiteral("proc/net/route"), ok4);
    const QByteArray v6 = readAll(m_root + QStringLiteral("proc/net/ipv6_route"), ok6);
    if (!ok4 && !ok6) return std::nullopt;

    auto interfaceUp = [this](const QString &name) {
        bool ok = false;
        const QByteArray state =
            readAll(m_root + QStringLiteral("sys/class/net/%1/operstate").arg(name), ok).trimmed();
        // Interfaces without carrier reporting say "unknown" while they work.
        return !ok || state == "up" || state == "unknown";
    };
    // Iface Destination Gateway Flags ...; a default route has destination 00000000.
    const QList<QByteArray> lines4 = v4.split('\n');
    // Starts at 1 to skip the header line of the IPv4 table.
    for (int i = 1; i < lines4.size(); ++i) {
        const QList<QByteArray> f = lines4[i].simplified().split(' ');
        if (f.size() < 4 || f[0] == "lo") continue;
        // Flags are hexadecimal; bit 0x1 marks the route as up.
        const bool routeUp = f[3].toUInt(nullptr, 16) & 0x1;
        if (f[1] == "00000000" && routeUp && interfaceUp(QString::fromLatin1(f[0]))) return true;
    }
    // dest prefixlen src srclen next-hop metric ref use flags iface
    for (const QByteArray &line : v6.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10 || f[9] == "lo") continue;
        // An all-zero destination with prefix length 00 is the IPv6 default route. This table has
        // no header line, so every line is read.
        if (f[0] == QByteArray(32, '0') && f[1] == "00" && interfaceUp(QString::fromLatin1(f[9])))
            return true;
    }
    return false;
}
