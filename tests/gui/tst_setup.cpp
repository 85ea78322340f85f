/*
 * Drives the settings dialog through a logged-in main window and checks what reaches the screen,
 * the message log and the ini files. Each test builds a fresh GuiFixture. It opens the dialog
 * either modelessly through open() or modally through the setup action, with an OnModal callback
 * queued first. It then clicks and types on the dialog's widgets and compares list entries, the
 * messages the fixture recorded, and the bytes of the list and personal ini files before and
 * after. Data-driven tests pair each *_data row set with the test of the same name.
 */
#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "setup/TfrmSetup.h"
#include "store/StoreGrid.h"
#include "users/UserAccounts.h"
#include "views/ShouZhiView.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

// The settings dialog as a family uses it: lists kept in shape, an account
// renamed with its transfers, the ledger's colours, the password.
class TestSetup : public QObject {
    Q_OBJECT

    // The dialog prepared as the command opens it, shown without blocking.
    static TfrmSetup *open(TfrmMain *w)
    {
        // Uses the dialog the main window already owns; Prepare loads it as the command would, and
        // show() instead of a modal run keeps the test in control of the event loop.
        TfrmSetup *d = w->frmSetup;
        d->Prepare();
        d->show();
        ActivateWindow(d);
        return d;
    }
    // Finds the in-place editor as the visible QLineEdit inside the list's viewport; returns null
    // when no edit is open, which moveAndNoSelection relies on to prove a click started none.
    static QLineEdit *editor(TfrmSetup *d)
    {
        for (QLineEdit *e : d->lstEditList->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // Types `text` into the entry's editor and ends it with `key`.
    static void editInPlace(TfrmSetup *d, int row, const QString &text, int key = Qt::Key_Return)
    {
        // Selecting the row first is what makes the edit button act on that entry.
        d->lstEditList->setCurrentRow(row);
        d->btnListEdit->click();
        QLineEdit *e = editor(d);
        QVERIFY(e);
        // Selecting all makes the inserted text, or the Delete key, replace the whole old entry
        // instead of adding to it.
        e->selectAll();
        // An empty text becomes a Delete on the selection, leaving the editor empty, the case
        // emptiedEntryRemoved checks.
        if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
        else e->insert(text); // typed through the input method
        // Return by default commits the edit; a caller may pass Escape to abandon it.
        QTest::keyClick(e, Qt::Key(key));
        QTest::qWait(30); // the commit is handled once the editor has closed
    }
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened yields an empty array, so two missing files compare equal.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void addTransfer(TfrmMain *w, const QString &from, const QString &to)
    {
        // One transfer row with the given source and target accounts and an amount of 100; the
        // tests only count rows by account afterwards.
        w->TransStore.InsertValues({"2026-12-01", from, to, "100", "", "", "", "0", "0", "", "", ""});
    }

private slots:
    void openingState();
    void emptiedEntryRemoved_data();
    void emptiedEntryRemoved();
    void accountRename_data();
    void accountRename();
    void deleteAsksWithCount();
    void deleteAccountCountsBothSides();
    void moveAndNoSelection();
    void unsavedChangesAsked_data();
    void unsavedChangesAsked();
    void accountRenameOntoAnotherRefused_data();
    void accountRenameOntoAnotherRefused();
    void balancesShownAfterARename();
    void saveWritesTheList();
    void ledgerReopenedOnlyAfterSaving();
    void passwordRules_data();
    void passwordRules();
    void passwordChangedInBothFiles();
    void skipLoginAtEachClick();
    void everyInputNamed();
};

void TestSetup::openingState()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // 2500 written as a float comes back in the box with a group separator, "2,500".
    WriteIniFloat(w->User.MyIni, "shouzhi", "showbig", 2500);
    WriteIniBool(w->User.MyIni, "shouzhi", "showusecount", true);
    // Set beforehand so the check inside the dialog shows that opening it clears the flag.
    w->Main.SettingsChanged = true;
    bool checked = false;
    // The callback must be queued before the trigger, because the trigger blocks in the modal loop
    // until the callback clicks close.
    OnModal<TfrmSetup>([&](TfrmSetup *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Lumbrook-设置"));
        QCOMPARE(d->pageSetup->currentIndex(), 0);
        QCOMPARE(d->pageSetup->tabText(0), QStringLiteral("列表内容"));
        QCOMPARE(d->pageSetup->tabText(1), QStringLiteral("收支设置"));
        QCOMPARE(d->pageSetup->tabText(2), QStringLiteral("用户"));
        QCOMPARE(d->listButtons->checkedId(), 0);
        // List button 0 shows the shouzhi/zhichu list read from the list ini.
        QCOMPARE(d->Entries(), ReadList(w->User.ListIni, "shouzhi", "zhichu"));
        QCOMPARE(d->lstEditList->currentRow(), 0);
        QVERIFY(d->chkSZBigColor->isChecked());
        QCOMPARE(d->txtSZBigColor->text(), QStringLiteral("2,500"));
        QVERIFY(d->chkShowUseCount->isChecked());
        QVERIFY(d->chkSkipLogin->isChecked()); // the fixture logs in through skip-login
        QVERIFY(!w->Main.SettingsChanged);
        checked = true;
        d->btnClose->click();
    });
    w->Action("actFuncSetup")->trigger();
    // Proves the callback really ran; a dialog that never opened would otherwise pass every check.
    QVERIFY(checked);
    // Because showusecount was set true, the use-count label is visible once the dialog has
    // closed.
    QVERIFY(!Find<QLabel>(w.get(), "panUseCount")->isHidden());
}

void TestSetup::emptiedEntryRemoved_data()
{
    // `list` is a list button id (0, 7 or 5 below); `added` chooses between emptying an existing
    // entry and adding one and leaving it with Escape.
    QTest::addColumn<int>("list");
    QTest::addColumn<bool>("added");
    QTest::newRow("expense list, edited empty") << 0 << false;
    QTest::newRow("accounts, edited empty") << 7 << false;
    QTest::newRow("added and left with Esc") << 5 << true;
}

void TestSetup::emptiedEntryRemoved()
{
    QFETCH(int, list);
    QFETCH(bool, added);
    GuiFixture fx;
    auto w = fx.loggedIn();
    TfrmSetup *d = open(w.get());
    d->listButtons->button(list)->click();
    const QStringList before = d->Entries();
    // Snapshot of the list file, to prove the removal stays in the dialog's working copy.
    const QString file = fileBytes(w->User.ListIni);
    if (added) {
        d->btnListAdd->click();
        QLineEdit *e = editor(d);
        QVERIFY(e);
        // Add appends a row and opens its editor at once, so the count is one more while editing.
        QCOMPARE(d->lstEditList->count(), before.size() + 1);
        QTest::keyClick(e, Qt::Key_Escape);
        QTest::qWait(30);
        QCOMPARE(d->Entries(), before);
        // The abandoned new row is removed and the selection falls to the last original entry:
        // with 5 entries, row 4.
        QCOMPARE(d->lstEditList->currentRow(), before.size() - 1);
    } else {
        // Row 1 is emptied; the expected list is `before` without index 1.
        editInPlace(d, 1, QString());
        QStringList expected = before;
        expected.removeAt(1);
        QCOMPARE(d->Entries(), expected);
        QCOMPARE(d->lstEditList->currentRow(), 0); // the entry before the removed one
    }
    // Removing an emptied or abandoned entry shows no message.
    QVERIFY(fx.texts().isEmpty());
    QCOMPARE(fileBytes(w->User.ListIni), file); // the working copy only
    d->close();
}

void TestSetup::accountRename_data()
{
    QTest::addColumn<bool>("balance");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // `from` and `to` count transfers with 现金 as source or as target; `renamed` says whether those
    // rows end up under the new name.
    QTest::addColumn<int>("answer"); // -1 none queued (the default), 0 No, 1 Yes
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("renamed");
    const QString q = "是否将原先的转账项目名称修改为新的名称？", done = "转账数据库更新完毕。", saved = "修改保存成功。";
    // Three outgoing transfers and no queued reply: the question's default, Yes, renames them.
    QTest::newRow("balance and 3 transfers, Yes the default") << true << 3 << 0 << -1 << QStringList{q, done, saved} << true;
    // With no transfers nothing is asked, yet the update message still shows because the balance
    // is copied.
    QTest::newRow("balance, no transfers") << true << 0 << 0 << -1 << QStringList{done, saved} << false;
    QTest::newRow("no balance, transfers both ways, Yes") << false << 2 << 1 << 1 << QStringList{q, done, saved} << true;
    QTest::newRow("no balance, transfers, No") << false << 2 << 1 << 0 << QStringList{q, done, saved} << false;
    QTest::newRow("nothing uses it") << false << 0 << 0 << -1 << QStringList{saved} << false;
}

void TestSetup::accountRename()
{
    QFETCH(bool, balance);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, renamed);
    GuiFixture fx;
    auto w = fx.loggedIn();
    // The transfer store is opened on "trans" in the user's folder before any row is inserted into
    // it.
    w->TransStore.Open(w->User.UserFolder, "trans");
    for (int i = 0; i < from; ++i) addTransfer(w.get(), "现金", "支付宝");
    for (int i = 0; i < to; ++i) addTransfer(w.get(), "工商银行借记卡", "现金");
    // A transfer between two other accounts, to show the rename leaves rows not naming 现金 alone.
    addTransfer(w.get(), "支付宝", "微信零钱");
    // 1234.56789 rounds to four decimals as 1234.5679, the value checked below.
    if (balance) WriteIniFloat(w->User.MyIni, "trans_firstmoney", "现金", 1234.56789);
    // Only rows with a reply queue one; -1 leaves the dialog's default in force.
    if (answer >= 0) Messages::setNextAnswer(answer == 1);

    TfrmSetup *d = open(w.get());
    d->listButtons->button(TfrmSetup::kAccountList)->click();
    QCOMPARE(d->Entries().value(0), QStringLiteral("现金"));
    // The blanks around the new name are trimmed: the list and ini both end up with 钱包.
    editInPlace(d, 0, " 钱包 "); // a stray blank around the new name

    QCOMPARE(fx.texts(), messages);
    // Three messages means the question was asked; its recorded answer is true unless No was
    // queued, so answer -1 gives true.
    if (messages.size() == 3) {
        const Messages::Shown question = Messages::shown().first();
        QCOMPARE(question.kind, Messages::Kind::Question);
        QVERIFY(question.onTop);
        QCOMPARE(question.answer, answer != 0);
    }
    // The list is saved at once, with the new name in place.
    QCOMPARE(ReadList(w->User.ListIni, "trans", "fromkind").value(0), QStringLiteral("钱包"));
    QCOMPARE(d->Entries().value(0), QStringLiteral("钱包"));
    // The balance is copied to four decimals; the old key stays.
    QCOMPARE(IniValueExists(w->User.MyIni, "trans_firstmoney", "钱包"), balance);
    if (balance) {
        QCOMPARE(ReadIniString(w->User.MyIni, "trans_firstmoney", "钱包", ""), QStringLiteral("1234.5679"));
        QVERIFY(IniValueExists(w->User.MyIni, "trans_firstmoney", "现金"));
    }
    TMoney &t = w->TransStore;
    // When renamed, every row that named 现金 as source (`from` of them) or target (`to` of them)
    // now names 钱包; otherwise none does and the `from` rows still name 现金.
    QCOMPARE(t.CountWhere("trans", "fromkind", "钱包"), renamed ? from : 0);
    QCOMPARE(t.CountWhere("trans", "tokind", "钱包"), renamed ? to : 0);
    QCOMPARE(t.CountWhere("trans", "fromkind", "现金"), renamed ? 0 : from);
    QCOMPARE(t.CountWhere("trans", "fromkind", "支付宝"), 1); // other accounts untouched
    // RecordsRenamed reports whether the transfer rows were rewritten.
    QCOMPARE(d->RecordsRenamed(), renamed);
    d->close();
}

void TestSetup::deleteAsksWithCount()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // Twelve ledger rows using 交通 make its deletion ask, with that count in the question.
    for (int i = 0; i < 12; ++i) StoreFixture::addLedger(w->ShouZhiStore, "2026-12-01", "支出", "交通", "10");
    TfrmSetup *d = open(w.get());
    const int at = int(d->Entries().indexOf("交通"));
    // Must not be the first entry, so deleting it leaves a row above to select.
    QVERIFY(at > 0);
    d->lstEditList->setCurrentRow(at);
    // The first reply is No, so the entry stays.
    Messages::setNextAnswer(false);
    d->btnListDelete->click();
    QCOMPARE(fx.texts(), QStringList{"发现有包含\"交通\"的记录12条。\r\n删除\"交通\"项目的话，\r\n"
                                     "可能在以后修改这些记录的时候需要重新设定。\r\n您确认一定要删除吗？"});
    QCOMPARE(Messages::last().kind, Messages::Kind::Question);
    QVERIFY(d->Entries().contains("交通"));
    // The log is cleared so the next checks see only new messages.
    Messages::clear();
    Messages::setNextAnswer(true);
    d->btnListDelete->click();
    QVERIFY(!d->Entries().contains("交通"));
    // Deleting row `at` moves the selection up to `at` - 1.
    QCOMPARE(d->lstEditList->currentRow(), at - 1);
    QCOMPARE(w->ShouZhiStore.CountWhere("shouzhi", "subkind", "交通"), 12); // records keep their value
    // An entry no record uses goes without a question; the first removed selects the new first.
    Messages::clear();
    d->lstEditList->setCurrentRow(0);
    const QString second = d->Entries().value(1);
    // Deleting row 0 leaves no row above, so the selection stays at 0, now on the former second
    // entry.
    d->btnListDelete->click();
    QVERIFY(fx.texts().isEmpty());
    QCOMPARE(d->lstEditList->currentRow(), 0);
    QCOMPARE(d->lstEditList->currentItem()->text(), second);
    d->close();
}

void TestSetup::deleteAccountCountsBothSides()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->TransStore.Open(w->User.UserFolder, "trans");
    // Three transfers name 支付宝: two as target, one as both source and target; the expected count
    // of 3 means the self-transfer is counted once.
    addTransfer(w.get(), "现金", "支付宝");
    addTransfer(w.get(), "工商银行借记卡", "支付宝");
    addTransfer(w.get(), "支付宝", "支付宝");
    TfrmSetup *d = open(w.get());
    d->listButtons->button(TfrmSetup::kAccountList)->click();
    d->lstEditList->setCurrentRow(int(d->Entries().indexOf("支付宝")));
    // No is queued, so nothing is deleted.
    Messages::setNextAnswer(false);
    d->btnListDelete->click();
    // Three records carry the account (one on both sides counts once).
    QVERIFY2(fx.texts().value(0).startsWith("发现有包含\"支付宝\"的记录3条。"), qPrintable(fx.texts().value(0)));
    QVERIFY(d->Entries().contains("支付宝"));
    d->close();
}

void TestSetup::moveAndNoSelection()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    TfrmSetup *d = open(w.get());
    const QStringList before = d->Entries();
    // The current row starts at 0: moving the first entry up changes nothing and keeps the
    // selection there.
    d->btnListMoveUp->click();
    QCOMPARE(d->Entries(), before);
    QCOMPARE(d->lstEditList->currentRow(), 0);
    // Moving it down swaps the first two entries, and the selection follows to row 1.
    d->btnListMoveDown->click();
    QCOMPARE(d->Entries().mid(0, 2), (QStringList{before[1], before[0]}));
    QCOMPARE(d->lstEditList->currentRow(), 1);
    d->lstEditList->setCurrentRow(int(before.size()) - 1);
    // The last entry moved down stays last.
    d->btnListMoveDown->click();
    QCOMPARE(d->Entries().last(), before.last());
    // No entry selected: every list button does nothing.
    d->lstEditList->clearSelection();
    d->lstEditList->setCurrentRow(-1);
    const QStringList now = d->Entries();
    for (QPushButton *b : {d->btnListEdit, d->btnListDelete, d->btnListMoveUp, d->btnListMoveDown}) b->click();
    QCOMPARE(d->Entries(), now);
    QVERIFY(!editor(d));
    QVERIFY(fx.texts().isEmpty());
    // An empty list too.
    WriteIniInteger(w->User.ListIni, "shouzhi_currencymark", "count", 0);
    // The moves above left unsaved changes, so switching lists asks; No drops them.
    Messages::setNextChoice(Messages::Answer::No); // the moves above are not kept
    d->listButtons->button(6)->click();
    QCOMPARE(d->lstEditList->count(), 0);
    for (QPushButton *b : {d->btnListEdit, d->btnListDelete, d->btnListMoveUp, d->btnListMoveDown}) b->click();
    QCOMPARE(d->lstEditList->count(), 0);
    d->close();
}

void TestSetup::unsavedChangesAsked_data()
{
    QTest::addColumn<QString>("leaving"); // "list": another list chosen; "close": 关闭; "esc": the window closed
    QTest::addColumn<int>("answer");      // Messages::Answer
    // Nine rows: three ways of leaving crossed with three replies, named like "close, 否 drops".
    for (const char *how : {"list", "close", "esc"}) {
        QTest::addRow("%s, 是 saves", how) << QString::fromLatin1(how) << int(Messages::Answer::Yes);
        QTest::addRow("%s, 否 drops", how) << QString::fromLatin1(how) << int(Messages::Answer::No);
        QTest::addRow("%s, 取消 stays", how) << QString::fromLatin1(how) << int(Messages::Answer::Cancel);
    }
}

void TestSetup::unsavedChangesAsked()
{
    // Typed input is never dropped without a question: choosing another list
    // or closing asks whether to save the list being edited.
    QFETCH(QString, leaving);
    QFETCH(int, answer);
    const auto a = Messages::Answer(answer);
    GuiFixture fx;
    auto w = fx.loggedIn();
    const QByteArray file = fileBytes(w->User.ListIni);
    TfrmSetup *d = open(w.get());
    const QStringList before = d->Entries();
    // A delete followed by a move down gives a list that differs from `before`, so there is
    // something unsaved.
    d->btnListDelete->click();
    d->btnListMoveDown->click();
    const QStringList edited = d->Entries();
    QVERIFY(edited != before);
    QVERIFY(d->HasUnsavedChanges());
    Messages::setNextChoice(a);
    // Button 1 chooses another list, btnClose is the close button, and close() goes through the
    // window being closed.
    if (leaving == "list") d->listButtons->button(1)->click();
    else if (leaving == "close") d->btnClose->click();
    else d->close();
    // The question names the list being edited.
    QCOMPARE(fx.texts().value(0), QStringLiteral("“收支-支出列表”的修改还没有保存，是否保存？"));
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Question);
    // Cancel shows nothing after the question: the dialog stays on list 0 with the edited entries
    // and the file untouched.
    if (a == Messages::Answer::Cancel) {
        // Still on the list, with the changes, the dialog open.
        QCOMPARE(fx.texts().size(), 1);
        QVERIFY(d->isVisible());
        QCOMPARE(d->CurrentList(), 0);
        QCOMPARE(d->listButtons->checkedId(), 0);
        QCOMPARE(d->Entries(), edited);
        QCOMPARE(fileBytes(w->User.ListIni), file);
        d->done(QDialog::Rejected);
        return;
    }
    // Only leaving by another list keeps the dialog open; closing hides it after either Yes or No.
    QCOMPARE(d->isVisible(), leaving == "list");
    // Yes saves, adding the save message and writing the edited list; No writes nothing and shows
    // no second message.
    if (a == Messages::Answer::Yes) {
        QCOMPARE(fx.texts().value(1), QStringLiteral("修改保存成功。"));
        QCOMPARE(ReadList(w->User.ListIni, "shouzhi", "zhichu"), edited);
    } else {
        QCOMPARE(fx.texts().size(), 1);
        QCOMPARE(fileBytes(w->User.ListIni), file);
    }
    // Nothing is asked once the list is as saved.
    Messages::clear();
    // Back on list 0, or in a newly opened dialog, the entries are what was saved: `edited` after
    // Yes, `before` after No.
    if (d->isVisible()) d->listButtons->button(0)->click();
    else d = open(w.get());
    QCOMPARE(d->Entries(), a == Messages::Answer::Yes ? edited : before);
    d->btnClose->click();
    // With the list as saved, closing asks nothing.
    QVERIFY(fx.texts().isEmpty());
    QVERIFY(!d->isVisible());
}

void TestSetup::accountRenameOntoAnotherRefused_data()
{
    // Row 0 is 现金; the names are an existing account, one differing from the appended Visa卡 only
    // in letter case, and names with = or a leading [, characters with a meaning in ini syntax.
    QTest::addColumn<int>("row");     // the entry edited (-1: a new entry)
    QTest::addColumn<QString>("name");
    QTest::newRow("rename onto another") << 0 << "支付宝";
    QTest::newRow("rename onto another, other letters") << 0 << "visa卡";
    QTest::newRow("rename with =") << 0 << "现=金";
    QTest::newRow("rename with leading [") << 0 << "[现金";
    QTest::newRow("new entry, another's name") << -1 << "支付宝";
    QTest::newRow("new entry, case only") << -1 << "VISA卡";
}

void TestSetup::accountRenameOntoAnotherRefused()
{
    // Renaming 现金 onto an account that exists would merge their transfers
    // and lose one opening balance: refused, nothing changes.
    QFETCH(int, row);
    QFETCH(QString, name);
    GuiFixture fx;
    auto w = fx.loggedIn();
    // Visa卡 is added so the case-only rows have an account to collide with.
    AppendToList("Visa卡", "trans", w->User.ListIni, "fromkind");
    w->TransStore.Open(w->User.UserFolder, "trans");
    addTransfer(w.get(), "现金", "支付宝");
    // Both accounts carry balances, so a merge would lose one.
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "现金", 100);
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "支付宝", 200);
    // Both files are kept to prove a refusal leaves them byte for byte.
    const QByteArray list = fileBytes(w->User.ListIni), my = fileBytes(w->User.MyIni);
    TfrmSetup *d = open(w.get());
    d->listButtons->button(TfrmSetup::kAccountList)->click();
    const QStringList before = d->Entries();
    if (row >= 0) {
        editInPlace(d, row, name);
    } else {
        d->btnListAdd->click();
        QLineEdit *e = editor(d);
        QVERIFY(e);
        e->insert(name);
        QTest::keyClick(e, Qt::Key_Return);
        QTest::qWait(30);
    }
    // The refusal comes once the editor has closed; a busy machine may take longer.
    QTRY_COMPARE(fx.texts().size(), 1);
    QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
    // The warning names the refused text.
    QVERIFY2(Messages::last().text.contains(name), qPrintable(Messages::last().text));
    QCOMPARE(d->Entries(), before);
    QCOMPARE(fileBytes(w->User.ListIni), list);
    QCOMPARE(fileBytes(w->User.MyIni), my);
    QCOMPARE(w->TransStore.CountWhere("trans", "fromkind", "现金"), 1);
    // A refused edit leaves nothing to save.
    QVERIFY(!d->HasUnsavedChanges());
    d->close();
}

void TestSetup::balancesShownAfterARename()
{
    // The balances table on screen follows a rename made in 设置.
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->TransStore.Open(w->User.UserFolder, "trans");
    addTransfer(w.get(), "现金", "支付宝");
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "现金", 500);
    // Opens the transfer view and then its balances table.
    w->Action("actFuncTrans")->trigger();
    Find<QAction>(w.get(), "actTransBal")->trigger();
    // Reads column 1 of each row in the grid on screen.
    auto accounts = [&] {
        StoreGrid *g = Find<StoreGridView>(w.get(), "grdTrans")->grid();
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) out << g->cellText(r, 1);
        return out;
    };
    QCOMPARE(accounts().value(0), QStringLiteral("现金"));
    OnModal<TfrmSetup>([&](TfrmSetup *d) {
        ActivateWindow(d);
        d->listButtons->button(TfrmSetup::kAccountList)->click();
        // There is a transfer on 现金, so the rename asks; Yes renames the rows too.
        Messages::setNextAnswer(true);
        editInPlace(d, 0, "钱包");
        d->btnClose->click();
    });
    w->Action("actFuncSetup")->trigger();
    // After the dialog closes the table shows the new name and no longer the old.
    QCOMPARE(accounts().value(0), QStringLiteral("钱包"));
    QVERIFY(!accounts().contains("现金"));
}

void TestSetup::saveWritesTheList()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    TfrmSetup *d = open(w.get());
    // The padded name added here is trimmed and stored at the end of the list.
    d->listButtons->button(5)->click(); // 分配到
    d->btnListAdd->click();
    QLineEdit *e = editor(d);
    QVERIFY(e);
    e->insert("  奶奶 ");
    QTest::keyClick(e, Qt::Key_Return);
    QTest::qWait(30);
    // Row 0 is replaced; saving writes the entries in their order on screen, under
    // shouzhi/applyto.
    editInPlace(d, 0, "全家人");
    d->btnListSave->click();
    QCOMPARE(fx.texts(), QStringList{"修改保存成功。"});
    QCOMPARE(ReadList(w->User.ListIni, "shouzhi", "applyto"),
             (QStringList{"全家人", "爸爸", "妈妈", "孩子", "奶奶"}));
    d->close();
}

void TestSetup::ledgerReopenedOnlyAfterSaving()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // ViewFor returns the base view; the cast reaches the ledger view's grid.
    StoreGrid *grid = static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi))->grid()->grid();
    QCOMPARE(grid->rowCount(), 0);
    // A record the ledger has not shown yet: it appears when the ledger reopens.
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-01", "支出", "餐饮", "1500");
    OnModal<TfrmSetup>([&](TfrmSetup *d) { d->btnClose->click(); });
    w->Action("actFuncSetup")->trigger();
    QCOMPARE(grid->rowCount(), 0);
    QVERIFY(Find<QLabel>(w.get(), "panUseCount")->isHidden());

    OnModal<TfrmSetup>([&](TfrmSetup *d) {
        d->pageSetup->setCurrentIndex(1);
        d->chkSZBigColor->setChecked(false);
        d->txtSZBigColor->setFocus();
        d->txtSZBigColor->selectAll();
        // Thirteen nines typed; the box holds twelve, so 999999999999 is stored.
        QTest::keyClicks(d->txtSZBigColor, "9999999999999"); // 13 digits: the box takes 12
        QTest::keyClick(d->txtSZBigColor, Qt::Key_Return);
        d->chkShowUseCount->setChecked(true);
        // The ok button saves these settings and sets SettingsChanged.
        d->btnShouZhiSetupOk->click();
        QVERIFY(w->Main.SettingsChanged);
        d->btnClose->click();
    });
    w->Action("actFuncSetup")->trigger();
    QCOMPARE(fx.texts(), QStringList{"设置已经保存。"});
    // The unchecked colour option is written as "0" and the use-count option as "1".
    QCOMPARE(ReadIniString(w->User.MyIni, "shouzhi", "showbigcolor", ""), QStringLiteral("0"));
    QCOMPARE(ReadIniString(w->User.MyIni, "shouzhi", "showbig", ""), QStringLiteral("999999999999"));
    QCOMPARE(ReadIniString(w->User.MyIni, "shouzhi", "showusecount", ""), QStringLiteral("1"));
    // The ledger was reopened: the earlier record now shows, the title names the ledger and the
    // label shows this run's start count.
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-收支"));
    QVERIFY(!Find<QLabel>(w.get(), "panUseCount")->isHidden());
    QCOMPARE(Find<QLabel>(w.get(), "panUseCount")->text(), QStringLiteral("第%1次使用").arg(w->StartCount()));
}

void TestSetup::passwordRules_data()
{
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("label");
    // `label` is the hint under the new password while typing; `focus` is the widget left focused
    // after the message.
    QTest::addColumn<QString>("focus");
    QTest::newRow("wrong current") << "secret2" << "abcd1" << "abcd1" << "原密码不正确，请重新输入。" << "" << "txtOldPassword";
    // Two characters are too short, seventeen too long, and "!" is refused as a character.
    QTest::newRow("short") << "secret1" << "ab" << "ab" << "密码不合规范，请重新输入。" << "密码短了一些" << "txtPassword";
    QTest::newRow("long") << "secret1" << "abcdefghij1234567" << "abcdefghij1234567" << "密码不合规范，请重新输入。"
                          << "密码长了一些" << "txtPassword";
    QTest::newRow("characters") << "secret1" << "abc!1" << "abc!1" << "密码不合规范，请重新输入。"
                                << "密码格式好像不太符合要求哦" << "txtPassword";
    QTest::newRow("differ") << "secret1" << "abcd_1" << "abcd_2" << "两次密码输入不一致，请重新输入。" << "" << "txtRePassword";
    QTest::newRow("changed") << "secret1" << "New_pass9" << "New_pass9" << "密码修改成功。" << "" << "txtRePassword";
}

void TestSetup::passwordRules()
{
    QFETCH(QString, old);
    QFETCH(QString, password);
    QFETCH(QString, again);
    QFETCH(QString, message);
    QFETCH(QString, label);
    QFETCH(QString, focus);
    GuiFixture fx;
    auto w = fx.loggedIn();
    // The stored digest, to prove failures leave it unchanged.
    const QString digest = ReadIniString(w->Main.UsersIni, "user1", "PwdMD5", "");
    TfrmSetup *d = open(w.get());
    d->pageSetup->setCurrentIndex(2);
    // Typed as a user does: Enter moves on, Enter in the last box confirms.
    d->txtOldPassword->setFocus();
    QTest::keyClicks(d->txtOldPassword, old);
    QTest::keyClick(d->txtOldPassword, Qt::Key_Return);
    // Enter in the old-password box moves on to the new one.
    QCOMPARE(d->focusWidget(), d->txtPassword);
    QTest::keyClicks(d->txtPassword, password);
    QCOMPARE(d->lblValPassword->text(), label);
    // A "*" shows for each character typed.
    QCOMPARE(d->txtPassword->displayText(), QString(password.size(), u'*'));
    QTest::keyClick(d->txtPassword, Qt::Key_Return);
    QTest::keyClicks(d->txtRePassword, again);
    QTest::keyClick(d->txtRePassword, Qt::Key_Return);
    QCOMPARE(fx.texts(), QStringList{message});
    const bool changed = message == "密码修改成功。";
    QCOMPARE(Messages::last().kind, changed ? Messages::Kind::Information : Messages::Kind::Warning);
    QCOMPARE(d->focusWidget()->objectName(), focus);
    // Success stores Md5Hex of the new password; a failure keeps the old digest.
    QCOMPARE(ReadIniString(w->Main.UsersIni, "user1", "PwdMD5", ""), changed ? Md5Hex(password) : digest);
    d->close();
}

void TestSetup::passwordChangedInBothFiles()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // A field written first, so the check below shows the save keeps the section's other keys.
    WriteIniString(w->Main.UsersIni, "user1", "Email", "li@example.com");
    TfrmSetup *d = open(w.get());
    d->txtOldPassword->setText("secret1");
    d->txtPassword->setText("Family_2026");
    d->txtRePassword->setText("Family_2026");
    // Texts are set directly and the change button clicked, bypassing the key handling
    // passwordRules covers.
    d->btnEditPassword->click();
    const QString digest = Md5Hex("Family_2026");
    // The same digest goes to the users file, the personal file and the in-memory user.
    QCOMPARE(ReadIniString(w->Main.UsersIni, "user1", "PwdMD5", ""), digest);
    QCOMPARE(ReadIniString(w->User.MyIni, "user", "PwdMD5", ""), digest);
    QCOMPARE(ReadIniString(w->Main.UsersIni, "user1", "Email", ""), QStringLiteral("li@example.com"));
    QCOMPARE(ReadIniString(w->Main.UsersIni, "user1", "NickName", ""), QStringLiteral("liming"));
    QCOMPARE(ReadIniString(w->User.MyIni, "user", "UserID", ""), QStringLiteral("1"));
    QCOMPARE(w->User.PwdMD5, digest);
    // The next login takes the new password and refuses the old one.
    QCOMPARE(CheckLogin(w->Main, "liming", "Family_2026", false), 1);
    QCOMPARE(CheckLogin(w->Main, "liming", "secret1", false), 0);
    QVERIFY(d->txtPassword->text().isEmpty());
    d->close();
}

void TestSetup::skipLoginAtEachClick()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    TfrmSetup *d = open(w.get());
    d->pageSetup->setCurrentIndex(2);
    QVERIFY(d->chkSkipLogin->isChecked());
    d->chkSkipLogin->setFocus();
    // Space toggles the focused box and writes skiplogin at once; the clicks below alternate it 0,
    // 1, 0.
    QTest::keyClick(d->chkSkipLogin, Qt::Key_Space);
    QCOMPARE(ReadIniString(w->Main.UsersIni, "login", "skiplogin", ""), QStringLiteral("0"));
    QTest::keyClick(d->chkSkipLogin, Qt::Key_Space);
    QCOMPARE(ReadIniString(w->Main.UsersIni, "login", "skiplogin", ""), QStringLiteral("1"));
    d->chkSkipLogin->click();
    QCOMPARE(ReadIniString(w->Main.UsersIni, "login", "skiplogin", ""), QStringLiteral("0"));
    // Closing without anything else keeps what the clicks wrote.
    d->btnClose->click();
    // Closing leaves the value the last click wrote.
    QCOMPARE(ReadIniString(w->Main.UsersIni, "login", "skiplogin", ""), QStringLiteral("0"));
}

void TestSetup::everyInputNamed()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    TfrmSetup *d = open(w.get());
    // Inputs without an accessible name, joined into the failure message.
    const QStringList unnamed = UnnamedInputs(d);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
    QCOMPARE(d->txtSZBigColor->accessibleName(), QStringLiteral("金额设定"));
    QCOMPARE(d->txtRePassword->accessibleName(), QStringLiteral("重复密码"));
    QCOMPARE(d->lstEditList->accessibleName(), QStringLiteral("列表条目"));
    // Each of these object names must be found under the dialog.
    for (const char *name : {"groupListRadio", "lstEditList", "btnListAdd", "btnListEdit", "btnListDelete",
                             "btnListMoveUp", "btnListMoveDown", "btnListSave", "chkSZBigColor", "txtSZBigColor",
                             "chkShowUseCount", "btnShouZhiSetupOk", "txtPassword", "txtRePassword",
                             "btnEditPassword", "chkSkipLogin", "btnClose"})
        QVERIFY2(d->findChild<QWidget *>(name), name);
    // The caption has two spaces between its characters.
    QCOMPARE(d->btnListSave->text(), QStringLiteral("保  存"));
    d->close();
}

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
