/*
 * Checks Md5Hex against fixed pairs of text and hex digest, from empty text up to eighty digits,
 * as one data-driven QtTest case.
 */
#include "users/UserAccounts.h"

#include <QtTest>

class TestMd5 : public QObject {
    Q_OBJECT
private slots:
    void rfc1321_data()
    {
        // text is hashed as given. digest is the expected digest as lowercase hex text, compared
        // as a whole string, so letter case matters.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << "" << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("a") << "a" << "0cc175b9c0f1b6a831c399e269772661";
        QTest::newRow("abc") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("message digest") << "message digest" << "f96b697d7cb7938d525a2f31aaf161d0";
        QTest::newRow("alphabet") << "abcdefghijklmnopqrstuvwxyz" << "c3fcd3d76192e4007dfb496cca67e13b";
        QTest::newRow("alnum") << "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                               << "d174ab98d277d9f5a5611c2c9f419d9f";
        QTest::newRow("digits") << "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
                                << "57edf4a22be3c955ac49da2e2107b67a";
    }
    void rfc1321()
    {
        QFETCH(QString, text);
        QFETCH(QString, digest);
        // Md5Hex must return exactly the 32 lowercase hex digits of the row to pass.
        QCOMPARE(Md5Hex(text), digest);
    }
};

QTEST_GUILESS_MAIN(TestMd5)
#include "tst_md5.moc"
