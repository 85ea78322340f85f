/*
 * Finds the first installed desktop calculator and starts it as a detached process. A timer then
 * polls until that process is gone and emits ended. start records the process id and starts the
 * timer. poll stops the timer and clears the id once the process has ended.
 */
#include "Calculator.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>

QStringList LinuxCalculatorLauncher::DefaultCandidates()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("qalculate-gtk"), QStringLiteral("qalculate-qt"), QStringLiteral("mate-calc"),
            QStringLiteral("xfce4-calculator"), QStringLiteral("speedcrunch"), QStringLiteral("xcalc")};
}

LinuxCalculatorLauncher::LinuxCalculatorLauncher(QStringList candidates, QStringList searchPath, QObject *parent)
    : ICalculatorLauncher(parent), m_candidates(std::move(candidates)), m_searchPath(std::move(searchPath)),
      m_timer(new QTimer(this))
{
    // Checks once a second unless setPollInterval changes it.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &LinuxCalculatorLauncher::poll);
}

void LinuxCalculatorLauncher::setPollInterval(int ms) { m_timer->setInterval(ms); }

QString LinuxCalculatorLauncher::FindProgram() const
{
    for (const QString &name : m_candidates) {
        // The first candidate found wins, in list order. An empty search path makes Qt look in the
        // environment's PATH.
        const QString path = QStandardPaths::findExecutable(name, m_searchPath);
        if (!path.isEmpty()) return path;
    }
    return {};
}

bool LinuxCalculatorLauncher::start()
{
    const QString program = FindProgram();
    if (program.isEmpty()) return false;
    // Started on its own: closing the ledger does not close the calculator.
    qint64 pid = 0;
    // The id is needed for polling; on failure the timer is left stopped.
    if (!QProcess::startDetached(program, {}, QString(), &pid) || pid <= 0) return false;
    m_pid = pid;
    m_timer->start();
    return true;
}

void LinuxCalculatorLauncher::poll()
{
    // The detached process is not our child: ask the system whether it still
    // exists (a zombie counts as ended).
    bool running = ::kill(pid_t(m_pid), 0) == 0 || errno == EPERM;
    if (running) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray s = stat.readAll();
            // The state letter follows the command name in parentheses. The last ")" is used
            // because the name itself may contain one.
            const int close = s.lastIndexOf(')');
            if (close > 0 && s.size() > close + 2 && s[close + 2] == 'Z') running = false;
        }
    }
    if (running) return;
    // The timer is stopped before ended is emitted, so each start yields one ended.
    m_timer->stop();
    m_pid = 0;
    emit ended();
}
