#include "UpdateCheck.h"

#include "UpdateChecker.h"
#include "app/Clock.h"
#include "app/TMain.h"
#include "app/Version.h"
#include "settings/IniFile.h"
#include "settings/VeloraError.h"
#include "users/TUser.h"
#include "views/ViewHost.h"
#include "widgets/MessageService.h"

namespace {
const QString kSection = QStringLiteral("CheckUpdate");
// Files written by earlier versions keep the date under this name.
const QString kOldSection = QStringLiteral("ChechUpdate");
const QString kKey = QStringLiteral("NextCheckDate");
} // namespace

UpdateCheck::UpdateCheck(ViewHost &host, QObject *parent)
    : QObject(parent), m_host(host), m_checker(new UpdateChecker(this))
{
    connect(m_checker, &UpdateChecker::newerAvailable, this, &UpdateCheck::newer);
    connect(m_checker, &UpdateChecker::noNewer, this, &UpdateCheck::upToDate);
    connect(m_checker, &UpdateChecker::infoMissing, this, &UpdateCheck::missing);
}

bool UpdateCheck::Running() const { return m_checker->running(); }

void UpdateCheck::guard(const std::function<void()> &f)
{
    try {
        f();
    } catch (const VeloraError &) {
        // The check at start never stops the family with a box: a line in
        // the status bar, and the next start tries again.
        if (CheckKind == AutomaticCheck)
            m_host.showStatus(QStringLiteral("检查新版本时候碰到错误，下次启动时再试。"));
        else
            Messages::warning(m_host.frame(), QStringLiteral("检查新版本时候碰到错误。"), true);
    }
}

QString UpdateCheck::UpdateHost() const
{
    return ReadIniString(m_host.app().ConfigFolder + QStringLiteral("server.ini"), QStringLiteral("server"),
                         QStringLiteral("updatehost"), QString());
}

void UpdateCheck::start(bool quiet)
{
    m_checker->check(UpdateChecker::InfoUrl(UpdateHost()), quiet, m_host.frame(), Version::Number);
}

void UpdateCheck::Manual()
{
    CheckKind = ManualCheck;
    if (UpdateHost().trimmed().isEmpty()) {
        // Nothing to ask: say where the update server is set.
        Messages::information(m_host.frame(), QStringLiteral("没有设置更新服务器。\r\n更新服务器的地址在程序文件夹的 "
                                                             "config/server.ini 中（[server] 一节的 updatehost）。"));
        return;
    }
    if (!m_host.app().InternetOn &&
        !Messages::question(m_host.frame(),
                            QStringLiteral("软件检测到您好像没有处理互联网连接状态，\r\n是否还是要进行新版本检查？")))
        return;
    m_host.showStatus(QStringLiteral("正在检查新版本……"));
    guard([this] { start(false); });
}

void UpdateCheck::Automatic()
{
    CheckKind = AutomaticCheck;
    guard([this] {
        // Without a connection there is nothing to ask, and an installation
        // without an update server (updates from the system's packages)
        // checks only when asked; the next start tries again.
        if (!m_host.app().InternetOn || UpdateHost().trimmed().isEmpty()) return;
        const QString my = m_host.user().MyIni;
        const QDateTime now = Clock::now();
        QDateTime due = ReadIniDateTime(my, kSection, kKey, QDateTime());
        if (!due.isValid()) due = ReadIniDateTime(my, kOldSection, kKey, now);
        // Not yet due: the last check is less than a week old.
        if (now < due) return;
        start(true);
    });
}

void UpdateCheck::newer(const UpdateInfo &)
{
    if (CheckKind == AutomaticCheck)
        m_host.showStatus(QStringLiteral("发现") + m_host.app().AppTitle + QStringLiteral("新版本"));
    else
        m_host.showStatus(QString());
}

void UpdateCheck::upToDate()
{
    const QString latest = QStringLiteral("您使用的") + m_host.app().AppTitle + QStringLiteral("是最新版本");
    if (CheckKind == ManualCheck) {
        Messages::information(m_host.frame(), QStringLiteral("您所使用的是最新版本。"));
        m_host.showStatus(latest);
        return;
    }
    m_host.showStatus(latest);
    guard([this] {
        // The next quiet check a week from now.
        WriteIniDateTime(m_host.user().MyIni, kSection, kKey, Clock::now().addDays(7));
    });
}

void UpdateCheck::missing()
{
    if (CheckKind == AutomaticCheck) {
        // A server that cannot be reached or answers wrongly is no reason
        // to stop the family at every start: no NextCheckDate is written,
        // so the next start tries again, as quietly.
        m_host.showStatus(QStringLiteral("没能检查新版本（更新服务器没有应答），下次启动时再试。"));
        return;
    }
    m_host.showStatus(QString());
    Messages::warning(m_host.frame(), QStringLiteral("服务器软件更新文件错误，请稍后再试。"));
}
