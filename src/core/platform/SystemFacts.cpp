#include "SystemFacts.h"

#include "money/NumberFormat.h"
#include "settings/FileHelpers.h"

#include <QFile>
#include <QSysInfo>
#include <QThread>

#include <cmath>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "KEY=value" or KEY="value" lines of os-release.
QString osReleaseValue(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(key + '=')) continue;
        QByteArray v = line.mid(key.size() + 1).trimmed();
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
        return QString::fromUtf8(v);
    }
    return {};
}

// "name<tab>: value" lines of /proc/cpuinfo and /proc/meminfo.
bool fieldOf(const QByteArray &line, QByteArray &name, QByteArray &value)
{
    const int colon = line.indexOf(':');
    if (colon < 0) return false;
    name = line.left(colon).trimmed();
    value = line.mid(colon + 1).trimmed();
    return true;
}

} // namespace

LinuxSystemFacts::LinuxSystemFacts(QString root) : m_root(WithTrailingSeparator(root)) {}

SystemFacts LinuxSystemFacts::read() const
{
    SystemFacts f;
    const bool live = m_root == QLatin1String("/");

    const QByteArray osRelease = [&] {
        const QByteArray etc = readAll(m_root + QStringLiteral("etc/os-release"));
        return etc.isEmpty() ? readAll(m_root + QStringLiteral("usr/lib/os-release")) : etc;
    }();
    f.osName = osReleaseValue(osRelease, "NAME");
    f.osVersion = osReleaseValue(osRelease, "VERSION_ID");
    if (f.osName.isEmpty() && live) {
        f.osName = QSysInfo::productType();
        f.osVersion = QSysInfo::productVersion();
    }

    // Processors: one "processor" block each; the identifier and frequency of the first.
    int processors = 0;
    double mhz = 0;
    QByteArray name, value;
    for (const QByteArray &line : readAll(m_root + QStringLiteral("proc/cpuinfo")).split('\n')) {
        if (!fieldOf(line, name, value)) continue;
        if (name == "processor") ++processors;
        else if (f.cpuId.isEmpty() && (name == "model name" || name == "Processor" || name == "cpu model"))
            f.cpuId = QString::fromUtf8(value);
        else if (mhz == 0 && name == "cpu MHz") mhz = value.toDouble();
    }
    if (mhz == 0) {
        // Machines whose cpuinfo carries no frequency report it in kHz through cpufreq.
        const QByteArray khz =
            readAll(m_root + QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")).trimmed();
        mhz = khz.toDouble() / 1000.0;
    }
    if (mhz > 0) f.cpuFrequency = QString::number(std::llround(mhz));
    f.cpuCount = processors > 0 ? processors : (live ? QThread::idealThreadCount() : 0);

    for (const QByteArray &line : readAll(m_root + QStringLiteral("proc/meminfo")).split('\n')) {
        if (fieldOf(line, name, value) && name == "MemTotal") {
            // "2097152 kB"
            f.memoryBytes = value.split(' ').value(0).toLongLong() * 1024;
            break;
        }
    }
    if (f.memoryBytes == 0 && live) {
        const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && size > 0) f.memoryBytes = qint64(pages) * size;
    }
    return f;
}

AboutLines FormatAboutLines(const SystemFacts &facts)
{
    AboutLines l;
    l.os = QStringLiteral("操作系统：") + facts.osName + u' ' + facts.osVersion;
    l.cpuType = QStringLiteral("CPU型号：") + facts.cpuId;
    l.cpuHz = QStringLiteral("CPU主频：") + facts.cpuFrequency + u'*' + QString::number(facts.cpuCount);
    l.memory = QStringLiteral("物理内存：") +
               FormatNumber(double(facts.memoryBytes / 1024), QStringLiteral("#,")) + QStringLiteral(" K");
    return l;
}
