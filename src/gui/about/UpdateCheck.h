#pragma once
#include <QObject>

#include <functional>

class UpdateChecker;
class ViewHost;
struct UpdateInfo;

/// The version check of the main window: started by the user ("检查新版本")
/// or quietly after login, with the questions, messages and status-pane texts
/// around the update facility. The quiet check never shows a box: what it
/// finds, and a check that failed, is a line in the status bar. The next
/// automatic check is due a week after one that found the program up to date
/// (my.ini [CheckUpdate] NextCheckDate); after a failed one, at the next start.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    enum Kind { NoCheck = 0, ManualCheck = 1, AutomaticCheck = 2 };

    UpdateCheck(ViewHost &host, QObject *parent = nullptr);

    /// "检查新版本": asks first when there seems to be no connection.
    void Manual();
    /// After login: a quiet check when one is due.
    void Automatic();

    /// The kind of the check that runs (or ran last).
    int CheckKind = NoCheck;
    UpdateChecker &Checker() { return *m_checker; }
    /// True while the automatic check waits for the server.
    bool Running() const;
    /// The update server of the installation (config/server.ini [server] updatehost).
    QString UpdateHost() const;

private:
    void start(bool quiet);
    void newer(const UpdateInfo &info);
    void upToDate();
    void missing();
    /// Runs `f`; a failure shows "检查新版本时候碰到错误。".
    void guard(const std::function<void()> &f);

    ViewHost &m_host;
    UpdateChecker *m_checker;
};
