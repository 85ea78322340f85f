#pragma once
#include <QByteArray>
#include <QString>

/// The facts about the computer the about box shows.
struct SystemFacts {
    QString osName;      ///< product name of the operating system ("Debian GNU/Linux")
    QString osVersion;   ///< its version number ("12")
    QString cpuId;       ///< processor identifier ("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz")
    QString cpuFrequency; ///< frequency as the system reports it, in whole MHz ("2400")
    int cpuCount = 0;    ///< number of processors
    qint64 memoryBytes = 0; ///< total physical memory in bytes
};

/// Where the system facts come from (tests give fixed ones).
class ISystemFactsSource {
public:
    virtual ~ISystemFactsSource() = default;
    virtual SystemFacts read() const = 0;
};

/// Linux form: /etc/os-release (QSysInfo when absent), /proc/cpuinfo (the
/// cpufreq maximum when cpuinfo gives no MHz), /proc/meminfo (sysconf when absent).
class LinuxSystemFacts : public ISystemFactsSource {
public:
    /// `root` replaces "/" in front of /etc, /proc and /sys (tests point it at a fixture).
    explicit LinuxSystemFacts(QString root = QStringLiteral("/"));
    SystemFacts read() const override;

private:
    QString m_root;
};

/// The texts the Linux facts are read from: /etc/os-release, /proc/cpuinfo,
/// /proc/meminfo and cpufreq's cpuinfo_max_freq (kHz).
struct SystemFactsTexts {
    QByteArray osRelease, cpuinfo, meminfo, cpufreqKhz;
};
/// The facts those texts give, nothing taken from the running machine: a
/// frequency in whole MHz (digits only) or empty, counts and sizes never
/// negative, a text of any length or content read without fault.
SystemFacts ParseSystemFacts(const SystemFactsTexts &texts);

/// The four lines of the about box.
struct AboutLines {
    QString os, cpuType, cpuHz, memory;
};
/// "操作系统：<name> <version>", "CPU型号：<id>", "CPU主频：<MHz>*<count>",
/// "物理内存：<bytes/1024 with thousands separators> K".
AboutLines FormatAboutLines(const SystemFacts &facts);
