// A sync folder with the family's passphrase: files sealed and opened again
// whole, a single changed byte or a cut stream refused, a wrong passphrase
// told at once, the passphrase never kept, and a family ledger joined and
// kept in step through a folder that holds nothing readable of its records.
#include "SyncComputer.h"
#include "TempAppFolder.h"
#include "settings/VeloraError.h"
#include "sync/ChangeFile.h"
#include "sync/SyncCrypto.h"

#include <QBuffer>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kPassphrase = QStringLiteral("我家的账本 2026!");
const QString kSecretNote = QStringLiteral("给妈妈的生日礼物");

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QByteArray b(n, '\0');
    QRandomGenerator g(seed);
    for (qsizetype i = 0; i < n; ++i) b[i] = char(g.bounded(256));
    return b;
}

QByteArray sealStream(const SyncCrypto &c, const QByteArray &plain)
{
    QBuffer in, out;
    in.setData(plain);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    if (!c.sealStream(in, out)) return {};
    return out.data();
}

bool openStream(const SyncCrypto &c, const QByteArray &sealed, QByteArray &plain, QString *why = nullptr)
{
    QBuffer in, out;
    in.setData(sealed);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    const bool ok = c.openStream(in, out, why);
    plain = out.data();
    return ok;
}

/// Every file of a folder whose bytes hold `text` (UTF-8 or GB18030).
QStringList filesHolding(const QString &folder, const QString &text)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = SyncComputer::ReadAll(path);
        if (bytes.contains(text.toUtf8())) out << path;
    }
    return out;
}

} // namespace

class TestSyncCrypto : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }

    void sealedBytesComeBackWhole_data();
    void sealedBytesComeBackWhole();
    void aChangedByteIsRefused_data();
    void aChangedByteIsRefused();
    void aWrongPassphraseIsToldAndNoPassphraseIsKept();
    void plainAndSealedFilesDoNotMix();
    void anEncryptedFolderIsJoinedAndKeptInStep();
    void aTamperedChangeFileIsReportedAndNeverApplied();

private:
    TempAppFolder m_app;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_keyFolder;
    SyncCrypto m_crypto; ///< one derivation for the byte-level cases
    QTemporaryDir m_keyDir;
};

void TestSyncCrypto::initTestCase()
{
    m_keyFolder = m_keyDir.path() + QStringLiteral("/folder");
    m_crypto = SyncCrypto::Lock(m_keyFolder, kPassphrase);
    QVERIFY(m_crypto.keyed());
    QCOMPARE(m_crypto.key().size(), SyncCrypto::kKeySize);
}

void TestSyncCrypto::sealedBytesComeBackWhole_data()
{
    QTest::addColumn<bool>("stream");
    QTest::addColumn<qsizetype>("size");
    const qsizetype mib = 1 << 20;
    for (qsizetype n : {qsizetype(0), qsizetype(1), qsizetype(4096)}) QTest::addRow("file %lld", qlonglong(n)) << false << n;
    for (qsizetype n : {qsizetype(0), qsizetype(1), mib - 1, mib, mib + 1, 2 * mib + mib / 2})
        QTest::addRow("stream %lld", qlonglong(n)) << true << n;
}

void TestSyncCrypto::sealedBytesComeBackWhole()
{
    QFETCH(bool, stream);
    QFETCH(qsizetype, size);
    const QByteArray plain = randomBytes(size, quint32(size) + 7);
    const QByteArray sealed = stream ? sealStream(m_crypto, plain) : m_crypto.seal(plain);
    QVERIFY(sealed.size() > plain.size());
    if (size >= 64) QVERIFY(!sealed.contains(plain.left(64)));
    QByteArray back;
    QString why;
    QVERIFY2(stream ? openStream(m_crypto, sealed, back, &why) : m_crypto.open(sealed, back, &why), qPrintable(why));
    QCOMPARE(back, plain);
    // The same bytes sealed twice differ (a fresh nonce or stream header each time).
    QVERIFY((stream ? sealStream(m_crypto, plain) : m_crypto.seal(plain)) != sealed);
}

void TestSyncCrypto::aChangedByteIsRefused_data()
{
    QTest::addColumn<bool>("stream");
    QTest::addColumn<int>("at");     ///< byte changed; from the end when negative
    QTest::addColumn<int>("cutEnd"); ///< bytes cut off the end instead
    QTest::newRow("file: header") << false << 3 << 0;
    QTest::newRow("file: nonce") << false << 20 << 0;
    QTest::newRow("file: body") << false << 200 << 0;
    QTest::newRow("file: tag") << false << -1 << 0;
    QTest::newRow("file: cut") << false << 0 << 5;
    QTest::newRow("stream: header") << true << 30 << 0;
    QTest::newRow("stream: first chunk") << true << 100 << 0;
    QTest::newRow("stream: last chunk") << true << -3 << 0;
    QTest::newRow("stream: chunk length") << true << 44 << 0;
    QTest::newRow("stream: cut in last chunk") << true << 0 << 10;
    // The whole last chunk gone: what is left authenticates, but no final chunk.
    QTest::newRow("stream: last chunk gone") << true << 0 << (1000 + 4 + 17);
}

void TestSyncCrypto::aChangedByteIsRefused()
{
    QFETCH(bool, stream);
    QFETCH(int, at);
    QFETCH(int, cutEnd);
    // Two chunks for a stream: a full one and 1,000 bytes.
    const QByteArray plain = randomBytes(stream ? (1 << 20) + 1000 : 1000, 11);
    QByteArray sealed = stream ? sealStream(m_crypto, plain) : m_crypto.seal(plain);
    QByteArray back;
    QVERIFY(stream ? openStream(m_crypto, sealed, back) : m_crypto.open(sealed, back));
    if (cutEnd > 0) {
        sealed.chop(cutEnd);
    } else {
        const qsizetype i = at >= 0 ? at : sealed.size() + at;
        sealed[i] = char(sealed[i] ^ 0x01);
    }
    QString why;
    QVERIFY(!(stream ? openStream(m_crypto, sealed, back, &why) : m_crypto.open(sealed, back, &why)));
    QVERIFY(!why.isEmpty());
}

void TestSyncCrypto::aWrongPassphraseIsToldAndNoPassphraseIsKept()
{
    const QString folder = m_dir->path() + QStringLiteral("/sync");
    const QString user = m_dir->path() + QStringLiteral("/user");
    QDir().mkpath(user);
    QVERIFY(!SyncCrypto::FolderLocked(folder));
    QCOMPARE(SyncCrypto::ForUser(user, folder).state(), SyncCrypto::State::Plain);
    const SyncCrypto founder = SyncCrypto::Lock(folder, kPassphrase);
    QVERIFY(SyncCrypto::FolderLocked(folder));
    // A second passphrase for the same folder is refused.
    QVERIFY_THROWS_EXCEPTION(VeloraError, SyncCrypto::Lock(folder, QStringLiteral("另一个")));

    QString why;
    const SyncCrypto wrong = SyncCrypto::Unlock(folder, QStringLiteral("我家的账本 2025!"), &why);
    QCOMPARE(wrong.state(), SyncCrypto::State::Missing);
    QVERIFY2(why.startsWith(QStringLiteral("口令不对")), qPrintable(why));
    const SyncCrypto right = SyncCrypto::Unlock(folder, kPassphrase, &why);
    QVERIFY(right.keyed());
    QCOMPARE(right.key(), founder.key());

    // The user's settings hold the key once remembered; never the passphrase.
    QCOMPARE(SyncCrypto::ForUser(user, folder).state(), SyncCrypto::State::Missing);
    right.remember(user);
    QCOMPARE(SyncCrypto::ForUser(user, folder).key(), founder.key());
    for (const QString &dir : {user, folder})
        QVERIFY2(filesHolding(dir, kPassphrase).isEmpty() && filesHolding(dir, QStringLiteral("我家的账本")).isEmpty(),
                 qPrintable(dir));
    // A key kept for another folder's passphrase does not open this one.
    const QString other = m_dir->path() + QStringLiteral("/other");
    SyncCrypto::Lock(other, kPassphrase);
    QCOMPARE(SyncCrypto::ForUser(user, other).state(), SyncCrypto::State::Missing);
}

void TestSyncCrypto::plainAndSealedFilesDoNotMix()
{
    const SyncCrypto plainFolder;
    const QByteArray plain = QByteArrayLiteral("VELORA-CHANGES-1\nsome changes");
    QByteArray back;
    QString why;
    // A plain file in a folder with a passphrase is not taken: anybody could have put it there.
    QVERIFY(!m_crypto.open(plain, back, &why));
    QVERIFY(why.contains(QStringLiteral("没有加密")));
    // A sealed file where no passphrase is set cannot be read.
    QVERIFY(!plainFolder.open(m_crypto.seal(plain), back, &why));
    QVERIFY(plainFolder.open(plain, back, &why));
    QCOMPARE(back, plain);
    QCOMPARE(plainFolder.seal(plain), plain);
    // Without the key nothing is written.
    const SyncCrypto missing = SyncCrypto::Unlock(m_keyFolder, QStringLiteral("错的"));
    QCOMPARE(missing.state(), SyncCrypto::State::Missing);
    QVERIFY_THROWS_EXCEPTION(VeloraError, missing.seal(plain));
}

void TestSyncCrypto::anEncryptedFolderIsJoinedAndKeptInStep()
{
    SyncComputer a(m_dir->path(), QStringLiteral("客厅电脑"), m_app.config());
    SyncComputer b(m_dir->path(), QStringLiteral("书房电脑"), m_app.config());
    SyncCrypto::Lock(a.sync, kPassphrase).remember(a.user);
    a.open();
    for (int i = 0; i < 4; ++i) a.add(QStringLiteral("餐饮"), QString::number(30 + i), kSecretNote);
    a.folder->syncNow();
    a.add(QStringLiteral("交通"), QStringLiteral("3"), kSecretNote);
    QCOMPARE(a.folder->syncNow().written, 1);
    // Nothing of the records can be read in the folder.
    QVERIFY2(filesHolding(a.sync, kSecretNote).isEmpty(), qPrintable(filesHolding(a.sync, kSecretNote).join(u',')));
    QVERIFY(filesHolding(a.sync, QStringLiteral("SQLite format 3")).isEmpty());

    b.receiveFrom(a);
    // Joining without the passphrase is refused with the reason; a wrong one is told.
    const SyncFolder::Offer offer = SyncFolder::FindFamilyLedger(b.sync);
    QVERIFY(offer.valid);
    QCOMPARE(offer.snapshot.records, 4);
    try {
        SyncFolder::Join(b.sync, offer, b.ledgerPath(), b.name);
        QFAIL("joined without the passphrase");
    } catch (const VeloraError &e) {
        QCOMPARE(e.message(), SyncCrypto::MissingText());
    }
    QString why;
    QCOMPARE(SyncCrypto::Unlock(b.sync, QStringLiteral("我家的帐本 2026!"), &why).state(), SyncCrypto::State::Missing);
    QVERIFY(why.startsWith(QStringLiteral("口令不对")));
    SyncCrypto::Unlock(b.sync, kPassphrase).remember(b.user);
    b.join();
    QCOMPARE(b.folder->syncNow().applied, 1);
    QCOMPARE(b.rows().size(), 5);
    QCOMPARE(b.rows(), a.rows());

    // And back: B's change, sealed with the same key, applied on A (once A granted B's ids).
    b.settleWith(a);
    b.add(QStringLiteral("日用"), QStringLiteral("8.80"), kSecretNote);
    QCOMPARE(b.folder->syncNow().written, 1);
    QVERIFY(filesHolding(b.sync, kSecretNote).isEmpty());
    a.receiveFrom(b);
    QCOMPARE(a.folder->syncNow().applied, 1);
    QCOMPARE(a.rows(), b.rows());
    QCOMPARE(a.rows().size(), 6);
}

void TestSyncCrypto::aTamperedChangeFileIsReportedAndNeverApplied()
{
    SyncComputer a(m_dir->path(), QStringLiteral("客厅电脑"), m_app.config());
    SyncComputer b(m_dir->path(), QStringLiteral("书房电脑"), m_app.config());
    SyncCrypto::Lock(a.sync, kPassphrase).remember(a.user);
    a.open();
    a.add(QStringLiteral("餐饮"), QStringLiteral("10"));
    a.folder->syncNow();
    b.receiveFrom(a);
    SyncCrypto::Unlock(b.sync, kPassphrase).remember(b.user);
    b.join();
    const QStringList before = b.rows();

    a.add(QStringLiteral("餐饮"), QStringLiteral("99"), kSecretNote);
    a.folder->syncNow();
    b.receiveFrom(a);
    const qint64 seq = a.ledger->stateValue(QStringLiteral("lastfile")).toLongLong();
    const QString path = b.sync + u'/' + a.ledger->nodeHex() + u'/' + ChangeFile::FileName(seq);
    const QByteArray good = SyncComputer::ReadAll(path);
    QByteArray bad = good;
    bad[bad.size() / 2] = char(bad[bad.size() / 2] ^ 0x40);
    // One byte of the sealed body changed on the way.
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
    }
    const SyncFolder::Result r = b.folder->syncNow();
    QCOMPARE(r.applied, 0);
    QCOMPARE(r.held, 1);
    QVERIFY2(r.problems.join(u'\n').contains(QStringLiteral("未通过验证")), qPrintable(r.problems.join(u'\n')));
    QCOMPARE(b.rows(), before);
    // The true file, once it arrives, is applied.
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(good);
    }
    QCOMPARE(b.folder->syncNow().applied, 1);
    QCOMPARE(b.rows(), a.rows());
}

QTEST_GUILESS_MAIN(TestSyncCrypto)
#include "tst_sync_crypto.moc"
