#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TMain;
class TUser;

/// Creates a user: nickname, password, e-mail with their validation labels,
/// "确认" registering the user and "放弃" abandoning. Created once; it keeps
/// the texts of its previous use.
class TfrmNewUser : public QDialog {
    Q_OBJECT
public:
    TfrmNewUser(TMain &main, QWidget *parent = nullptr);
    /// The record the dialog fills: the current user at the first start, a
    /// record of the caller's own otherwise. `endsProgram` at the first start:
    /// leaving without a user ends the program, so Esc asks first.
    void setTarget(TUser *user, bool endsProgram = false)
    {
        m_user = user;
        m_endsProgram = endsProgram;
    }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;

private:
    void validate();
    void nicknameEntered();
    void confirm();
    void abandon();

    TMain &m_main;
    TUser *m_user = nullptr;
    bool m_endsProgram = false;
    QLineEdit *txtNickName, *txtPassword, *txtEmail;
    QLabel *lblValNickName, *lblValPassword, *lblValEmail;
    QPushButton *btnNewUserOK, *btnClose;
};
