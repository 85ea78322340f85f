#include "SystemFacts.h"

#include "settings/FileHelpers.h"

#include <QFile>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace {

// Far above any processor's clock (MHz).
constexpr double kMaxMHz = 1e7;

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

SystemFacts ParseSystemFacts(const SystemFactsTexts &texts)
{
    SystemFacts f;
    f.osName = osReleaseValue(texts.osRelease, "NAME");
    f.osVersion = osReleaseValue(texts.osRelease, "VERSION_ID");

    // Processors: one "processor" block each; the identifier and frequency of the first.
    int processors = 0;
    double mhz = 0;
    QByteArray name, value;
    for (const QByteArray &line : texts.cpuinfo.split('\n')) {
        if (!fieldOf(line, name, value)) continue;
        if (name == "processor") ++processors;
        else if (f.cpuId.isEmpty() && (name == "model name" || name == "Processor" || name == "cpu model"))
            f.cpuId = QString::fromUtf8(value);
        else if (mhz == 0 && name == "cpu MHz") mhz = value.toDouble();
    }
    // A figure no processor reaches (or not a number at all) says nothing.
    auto plausible = [](double v) { return v >= 0.5 && v < kMaxMHz; };
    // Machines whose cpuinfo carries no frequency report it in kHz through cpufreq.
    if (!plausible(mhz)) mhz = texts.cpufreqKhz.trimmed().toDouble() / 1000.0;
    if (plausible(mhz)) f.cpuFrequency = QString::number(std::llround(mhz));
    f.cpuCount = processors;

    for (const QByteArray &line : texts.meminfo.split('\n')) {
        if (fieldOf(line, name, value) && name == "MemTotal") {
            // "2097152 kB"; a size beyond what bytes can count says nothing.
            const qint64 kb = value.split(' ').value(0).toLongLong();
            if (kb > 0 && kb <= std::numeric_limits<qint64>::max() / 1024) f.memoryBytes = kb * 1024;
            break;
        }
    }
    return f;
}

LinuxSystemFacts::LinuxSystemFacts(QString root) : m_root(WithTrailingSeparator(root)) {}

SystemFacts LinuxSystemFacts::read() const
{
    SystemFactsTexts texts;
    texts.osRelease = readAll(m_root + QStringLiteral("etc/os-release"));
    if (texts.osRelease.isEmpty()) texts.osRelease = readAll(m_root + QStringLiteral("usr/lib/os-release"));
    texts.cpuinfo = readAll(m_root + QStringLiteral("proc/cpuinfo"));
    texts.meminfo = readAll(m_root + QStringLiteral("proc/meminfo"));
    texts.cpufreqKhz = readAll(m_root + QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    SystemFacts f = ParseSystemFacts(texts);

    // What the files do not say, the running machine does (not for a fixture root).
    if (m_root != QLatin1String("/")) return f;
    if (f.osName.isEmpty()) {
        f.osName = QSysInfo::productType();
        f.osVersion = QSysInfo::productVersion();
    }
    if (f.cpuCount == 0) f.cpuCount = QThread::idealThreadCount();
    if (f.memoryBytes == 0) {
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
    // Whole kilobytes with thousands separators ("#,"), every digit kept.
    QString kb = QString::number(std::max<qint64>(0, facts.memoryBytes) / 1024);
    for (qsizetype i = kb.size() - 3; i > 0; i -= 3) kb.insert(i, u',');
    l.memory = QStringLiteral("物理内存：") + kb + QStringLiteral(" K");
    return l;
}
