// The about box's readers of /etc/os-release, /proc/cpuinfo, /proc/meminfo
// and cpufreq: any texts give facts the box can show, a frequency of digits,
// no negative count or size, and the four lines with their captions.
#include "FuzzCommon.h"
#include "platform/SystemFacts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input holds the four texts one after the other, split at NUL bytes.
    const QList<QByteArray> parts = FuzzBytes(data, size).split('\0');
    SystemFactsTexts texts;
    texts.osRelease = parts.value(0);
    texts.cpuinfo = parts.value(1);
    texts.meminfo = parts.value(2);
    texts.cpufreqKhz = parts.value(3);
    const SystemFacts f = ParseSystemFacts(texts);
    for (QChar c : f.cpuFrequency) FUZZ_CHECK(c >= u'0' && c <= u'9');
    FUZZ_CHECK(f.cpuFrequency.size() <= 19);
    FUZZ_CHECK(f.cpuCount >= 0);
    FUZZ_CHECK(f.memoryBytes >= 0);
    FUZZ_CHECK(!f.osName.contains(u'\n') && !f.osVersion.contains(u'\n') && !f.cpuId.contains(u'\n'));
    const AboutLines l = FormatAboutLines(f);
    FUZZ_CHECK(l.cpuHz.startsWith(QStringLiteral("CPU主频：")) && l.cpuHz.endsWith(u'*' + QString::number(f.cpuCount)));
    FUZZ_CHECK(l.memory.startsWith(QStringLiteral("物理内存：")) && l.memory.endsWith(QStringLiteral(" K")));
    FUZZ_CHECK(!l.memory.contains(u'-'));
    return 0;
}
