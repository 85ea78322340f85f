#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TMain;
class TUser;

/// The login: nickname, password, "下次跳过用户登录", "登录" and "离开".
class TfrmUserLogin : public QDialog {
    Q_OBJECT
public:
    TfrmUserLogin(TMain &main, TUser &user, QWidget *parent = nullptr);

    /// Runs the whole login for the current user: the skip-login path or the
    /// dialog. Ends with the user's LoginState 500 or 502.
    static void RunLogin(TMain &main, TUser &user, QWidget *parent = nullptr);

    /// The check of "登录": true when the user is logged in.
    bool check(bool skipMode);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;

private:
    TMain &m_main;
    TUser &m_user;
    bool m_shown = false;
    QLineEdit *txtNickName, *txtPassword;
    QCheckBox *chkSkipLogin;
    QPushButton *btnUserLoginOK, *btnQuit;
};
