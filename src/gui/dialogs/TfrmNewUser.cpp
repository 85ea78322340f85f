/*
 * Builds the new-user form and registers the user. Each of the three fields gets a caption, an
 * edit, an orange validation label beside it and a grey hint below it. Any text change reruns
 * validate for all three fields. Enter moves from the nickname (after a taken-name check) to the
 * password, then to the e-mail and then to "确认". confirm calls RegisterNewUser, maps each refusal
 * to a message and a focus, and on success raises the user count before copying the new user into
 * the record given by setTarget. Abandoning marks that record, and reject asks first when leaving
 * would end the program.
 */
#include "TfrmNewUser.h"

#include "app/TMain.h"
#include "settings/VeloraError.h"
#include "users/UserAccounts.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmNewUser::TfrmNewUser(TMain &main, QWidget *parent) : QDialog(parent), m_main(main)
{
    setObjectName(QStringLiteral("frmNewUser"));
    setWindowTitle(QStringLiteral("Velora-理财账本-客户端-建立新用户"));
    // A dialog frame with no close box: the user leaves through "放弃".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto *group = new QGroupBox(QStringLiteral("输入新用户信息"), this);
    group->setObjectName(QStringLiteral("groupNewUser"));
    auto *grid = new QGridLayout(group);
    // Field `row` takes grid rows 2·row and 2·row+1; for example the e-mail field (row 2) sits in
    // grid rows 4 and 5, with its hint spanning columns 1 and 2.
    auto addField = [&](int row, const QString &caption, const QString &hint, QLineEdit *&edit,
                        QLabel *&validation, const QString &name, const QString &valName) {
        edit = new QLineEdit(group);
        QLabel *label = BuddyLabel(caption, edit, group);
        edit->setObjectName(name);
        validation = new QLabel(group);
        validation->setObjectName(valName);
        validation->setStyleSheet(QStringLiteral("color: #FF8C00;")); // dark orange
        auto *hintLabel = new QLabel(hint, group);
        hintLabel->setStyleSheet(QStringLiteral("color: gray;"));
        grid->addWidget(label, row * 2, 0);
        grid->addWidget(edit, row * 2, 1);
        grid->addWidget(validation, row * 2, 2);
        grid->addWidget(hintLabel, row * 2 + 1, 1, 1, 2);
        // Any of the three edits triggers validate, which rewrites all three labels, not just the
        // one changed.
        connect(edit, &QLineEdit::textChanged, this, &TfrmNewUser::validate);
    };
    addField(0, QStringLiteral("用户昵称："), QStringLiteral("(请用字母和数字输入您平时习惯的用户昵称，这将作为登录的用户名)"),
             txtNickName, lblValNickName, QStringLiteral("txtNickName"), QStringLiteral("lblValNickName"));
    addField(1, QStringLiteral("密码："), QStringLiteral("(请用字母和数字输入长度在4-16位的密码)"), txtPassword,
             lblValPassword, QStringLiteral("txtPassword"), QStringLiteral("lblValPassword"));
    addField(2, QStringLiteral("电子邮件："),
             QStringLiteral("(电子邮件将作为您唯一的标识，作为将来可以用在登录Velora在线服务)"), txtEmail,
             lblValEmail, QStringLiteral("txtEmail"), QStringLiteral("lblValEmail"));
    txtPassword->setEchoMode(QLineEdit::Password);
    lblValNickName->setMinimumWidth(160);

    btnNewUserOK = new QPushButton(QStringLiteral("确认"), this);
    btnNewUserOK->setObjectName(QStringLiteral("btnNewUserOK"));
    // With autoDefault off and no default button, a focused button ignores Enter and the key
    // reaches keyPressEvent, which decides what Enter does.
    btnNewUserOK->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("放弃"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    connect(btnNewUserOK, &QPushButton::clicked, this, &TfrmNewUser::confirm);
    connect(btnClose, &QPushButton::clicked, this, &TfrmNewUser::abandon);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnNewUserOK);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    txtNickName->setFocus();
}

void TfrmNewUser::validate()
{
    lblValNickName->setText(ValidationMessage(UserField::NickName, txtNickName->text()));
    lblValPassword->setText(ValidationMessage(UserField::Password, txtPassword->text()));
    lblValEmail->setText(ValidationMessage(UserField::Email, txtEmail->text()));
}

void TfrmNewUser::keyPressEvent(QKeyEvent *e)
{
    // One place for Enter: a box passes the key on to the dialog, so the
    // widget that has the focus when it arrives is the one it was typed in.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The nickname is checked for being taken before the focus moves on; the other boxes only
        // move the focus.
        if (txtNickName->hasFocus()) nicknameEntered();
        else if (txtPassword->hasFocus()) txtEmail->setFocus();
        else if (txtEmail->hasFocus()) btnNewUserOK->setFocus();
        else if (btnNewUserOK->hasFocus()) confirm();
        else if (btnClose->hasFocus()) abandon();
        // Enter is consumed even when none of the listed widgets has the focus, so QDialog never
        // acts on it.
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmNewUser::nicknameEntered()
{
    if (NicknameExists(m_main, txtNickName->text())) {
        Messages::warning(this, NewUserMessage(NewUserOutcome::NicknameTaken));
        txtNickName->selectAll();
        txtNickName->setFocus();
        return;
    }
    txtPassword->setFocus();
}

void TfrmNewUser::confirm()
{
    // `created` is filled by RegisterNewUser and is used only when the outcome is Created.
    TUser created;
    NewUserOutcome outcome;
    try {
        // A VeloraError during registration is shown and the dialog stays open with its texts.
        outcome = RegisterNewUser(m_main, txtNickName->text(), txtPassword->text(), txtEmail->text(), created);
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return;
    }
    // Each refusal shows its message and returns with the dialog still open. Nickname refusals
    // also select the nickname so that retyping replaces it.
    switch (outcome) {
    case NewUserOutcome::NicknameInvalid:
    case NewUserOutcome::NicknameTaken:
        Messages::warning(this, NewUserMessage(outcome));
        txtNickName->selectAll();
        txtNickName->setFocus();
        return;
    case NewUserOutcome::PasswordInvalid:
        Messages::warning(this, NewUserMessage(outcome));
        txtPassword->setFocus();
        return;
    case NewUserOutcome::EmailInvalid:
        Messages::warning(this, NewUserMessage(outcome));
        txtEmail->setFocus();
        return;
    case NewUserOutcome::FolderExists:
    // Neither folder case is the fault of a field, so the focus is left where it is.
    case NewUserOutcome::FolderFailed:
        Messages::warning(this, NewUserMessage(outcome));
        return;
    case NewUserOutcome::Created: break;
    }
    Messages::information(this, QStringLiteral("新用户创建成功。"));
    try {
        // The count is raised only after a Created outcome. If storing it throws, the error is
        // shown, the dialog stays open, and the target record is not filled.
        m_main.SetUserCount(m_main.GetUserCount() + 1);
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return;
    }
    created.LoginState = UserCreated;
    // The target is filled only when setTarget gave one; without it the dialog still accepts.
    if (m_user) *m_user = created;
    accept();
}

void TfrmNewUser::abandon()
{
    // Calls the base reject directly, so "放弃" bypasses the question in the overridden reject.
    if (m_user) m_user->LoginState = UserAbandoned;
    QDialog::reject();
}

void TfrmNewUser::reject()
{
    // Esc (or closing the window) at the first start would end the program
    // on a stray key: ask first. "放弃" itself ends it without asking.
    if (m_endsProgram &&
        !Messages::question(this, QStringLiteral("还没有建立用户，退出的话程序将结束。\r\n是否确认退出？")))
        return;
    // Reached when the question was answered yes, or straight away when leaving does not end the
    // program.
    abandon();
}
