/*
 * Implements the login dialog together with RunLogin, which decides whether the dialog is shown at
 * all. RunLogin sets LoginState to LoginRefused and fills in the last nickname from UsersIni. When
 * skiplogin is set, it first tries check(true) without showing the window, and it shows the dialog
 * only when that is off or fails. check asks CheckLogin for a user id and loads that user when the
 * id is nonzero. Only in the shown dialog does it also save the skip-login choice and accept.
 * Every refusal path and reject leave LoginState at LoginRefused.
 */
#include "TfrmUserLogin.h"

#include "app/TMain.h"
#include "settings/IniFile.h"
#include "settings/VeloraError.h"
#include "users/UserAccounts.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TfrmUserLogin::TfrmUserLogin(TMain &main, TUser &user, QWidget *parent)
    : QDialog(parent), m_main(main), m_user(user)
{
    setObjectName(QStringLiteral("frmUserLogin"));
    setWindowTitle(QStringLiteral("Velora-理财账本-用户登录"));
    // No title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto *group = new QGroupBox(QStringLiteral("输入用户信息"), this);
    auto *form = new QFormLayout(group);
    txtNickName = new QLineEdit(group);
    txtNickName->setObjectName(QStringLiteral("txtNickName"));
    txtNickName->setMaxLength(16);
    txtPassword = new QLineEdit(group);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setMaxLength(16);
    txtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(BuddyLabel(QStringLiteral("用户昵称："), txtNickName, group), txtNickName);
    form->addRow(BuddyLabel(QStringLiteral("密码："), txtPassword, group), txtPassword);
    chkSkipLogin = new QCheckBox(QStringLiteral("下次跳过用户登录"), group);
    chkSkipLogin->setObjectName(QStringLiteral("chkSkipLogin"));
    form->addRow(chkSkipLogin);

    btnUserLoginOK = new QPushButton(QStringLiteral("登录"), this);
    btnUserLoginOK->setObjectName(QStringLiteral("btnUserLoginOK"));
    // With autoDefault off, no button becomes the dialog's default for Enter, so keyPressEvent
    // alone decides what Enter does.
    btnUserLoginOK->setAutoDefault(false);
    btnQuit = new QPushButton(QStringLiteral("离开"), this);
    btnQuit->setObjectName(QStringLiteral("btnQuit"));
    btnQuit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnUserLoginOK);
    buttons->addWidget(btnQuit);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusLogin"));
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(QStringLiteral("版本:") + QCoreApplication::applicationVersion(), status));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->addWidget(status);

    connect(btnUserLoginOK, &QPushButton::clicked, this, [this] { check(false); });
    connect(btnQuit, &QPushButton::clicked, this, &TfrmUserLogin::reject);
    connect(chkSkipLogin, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Messages::information(this, QStringLiteral("您可以在主窗口的\"设置\"-\"用户\"功能中\r\n恢复显示登录窗口。"), true);
    });
    // Focus starts on the password because RunLogin puts the last nickname into the first box.
    txtPassword->setFocus();
}

void TfrmUserLogin::keyPressEvent(QKeyEvent *e)
{
    // One place for Enter: a box passes the key on to the dialog, so the
    // widget that has the focus when it arrives is the one it was typed in.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // For example, Enter in the nickname box moves to the password box, and Enter in the
        // password box tries the login.
        if (txtNickName->hasFocus()) txtPassword->setFocus();
        else if (txtPassword->hasFocus() || btnUserLoginOK->hasFocus()) check(false);
        else if (btnQuit->hasFocus()) reject();
        else focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TfrmUserLogin::check(bool skipMode)
{
    const int id = CheckLogin(m_main, txtNickName->text(), txtPassword->text(), skipMode);
    // An id of 0 is CheckLogin's refusal.
    if (id == 0) {
        m_user.LoginState = LoginRefused;
        Messages::warning(this, QStringLiteral("用户名或者密码错误，请重新输入。"));
        txtNickName->selectAll();
        txtNickName->setFocus();
        return false;
    }
    LoadLoggedInUser(m_main, id, txtNickName->text(), txtPassword->text(), m_user);
    // In skip mode the dialog is never shown, so it is not accepted and the stored skiplogin value
    // is not rewritten.
    if (m_shown) {
        try {
            WriteIniBool(m_main.UsersIni, QStringLiteral("login"), QStringLiteral("skiplogin"), chkSkipLogin->isChecked());
        } catch (const VeloraError &e) {
            Messages::error(this, e.message());
        }
        accept();
    }
    return true;
}

void TfrmUserLogin::reject()
{
    // Escape reaches this override through QDialog's key handling, just as "离开" does, so both
    // leave the user refused.
    m_user.LoginState = LoginRefused;
    QDialog::reject();
}

void TfrmUserLogin::RunLogin(TMain &main, TUser &user, QWidget *parent)
{
    // Set first, so any path that never reaches LoadLoggedInUser ends with the login refused.
    user.LoginState = LoginRefused;
    TfrmUserLogin dialog(main, user, parent);
    dialog.txtNickName->setText(
        ReadIniString(main.UsersIni, QStringLiteral("login"), QStringLiteral("lastlogin"), user.NickName));
    if (ReadIniBool(main.UsersIni, QStringLiteral("login"), QStringLiteral("skiplogin"), false)) {
        // On failure, check has already set LoginRefused and shown its warning before the dialog
        // opens.
        if (dialog.check(true)) return;
        // The way out of a skip-login that cannot succeed (the last nickname is
        // gone): after the refusal the login dialog is shown instead of ending.
    }
    dialog.m_shown = true;
    // The result of exec is not read; the outcome is carried by user.LoginState.
    dialog.exec();
}
