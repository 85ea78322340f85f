#pragma once
// Shared pieces of the libFuzzer targets: the input as bytes, a folder of
// their own for the targets that read files, and a check that stops the run
// with a message when an invariant breaks.
#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// A folder below $TMPDIR (or /tmp) for this process, made once.
inline QString FuzzFolder()
{
    static const QString folder = [] {
        QByteArray base = qgetenv("TMPDIR");
        if (base.isEmpty()) base = "/tmp";
        QByteArray templ = base + "/velora-fuzz-XXXXXX";
        if (!mkdtemp(templ.data())) std::abort();
        return QString::fromLocal8Bit(templ) + u'/';
    }();
    return folder;
}

#define FUZZ_CHECK(cond)                                                                 \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)
