// Qt's own buttons (message boxes, button boxes, file dialogs) read in
// Chinese once the program has loaded Qt's translations at its start.
#include "mainwindow/QtTranslations.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// Checks that Qt's standard button texts change from English to Chinese once InstallQtTranslations
// has loaded qtbase_zh_CN.qm, and skips when that file is not installed. A box built before
// loading gives the English baseline, and boxes built after it must show Chinese for Yes, No, Ok,
// Cancel and a button box's Ok. A second load must still return a path and leave the text in
// Chinese.
class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void standardButtonsInChinese()
    {
        const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
        // This is the file that the call at 584 must report as loaded.
        if (!QFileInfo::exists(file)) QSKIP("Qt's Chinese translations are not installed (qt6-translations-l10n)");
        {
            // The inner scope destroys this baseline box before any translator is installed.
            QMessageBox before;
            before.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(before.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
        }
        // Only the returned file name is compared, not its directory.
        const QString loaded = InstallQtTranslations();
        QCOMPARE(QFileInfo(loaded).fileName(), QStringLiteral("qtbase_zh_CN.qm"));
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        // Checked with contains, so text around the Chinese word, such as a shortcut mark, still
        // passes.
        QVERIFY2(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")),
                 qPrintable(box.button(QMessageBox::Yes)->text()));
        QVERIFY(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")));
        QVERIFY(box.button(QMessageBox::Ok)->text().contains(QStringLiteral("确定")));
        QVERIFY(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("取消")));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QVERIFY(buttons.button(QDialogButtonBox::Ok)->text().contains(QStringLiteral("确定")));
        // Loading again replaces the translator rather than stacking a second one.
        QVERIFY(!InstallQtTranslations().isEmpty());
        // A box built after the second load shows the translation is still in effect.
        QVERIFY(QMessageBox(QMessageBox::NoIcon, {}, {}, QMessageBox::Ok).button(QMessageBox::Ok)->text().contains(QStringLiteral("确定")));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
