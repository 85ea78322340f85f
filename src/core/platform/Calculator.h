#pragma once
#include <QObject>
#include <QStringList>

class QTimer;

/// Starts the desktop's calculator and tells when it has ended.
class ICalculatorLauncher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// Starts the calculator; false when none could be started.
    virtual bool start() = 0;

signals:
    /// The calculator started by start() has ended.
    void ended();
};

/// Linux form: the first of the common desktop calculators found on the PATH,
/// started on its own (it keeps running when the program ends); its end is
/// noticed by watching its process.
class LinuxCalculatorLauncher : public ICalculatorLauncher {
    Q_OBJECT
public:
    /// The calculators looked for, in this order.
    static QStringList DefaultCandidates();

    /// `searchPath` empty: the PATH of the environment.
    explicit LinuxCalculatorLauncher(QStringList candidates = DefaultCandidates(), QStringList searchPath = {},
                                     QObject *parent = nullptr);
    bool start() override;
    /// The program start() would run, or empty when none is installed.
    QString FindProgram() const;
    /// How often the running calculator is looked at (ms).
    void setPollInterval(int ms);

private:
    void poll();

    QStringList m_candidates, m_searchPath;
    QTimer *m_timer;
    qint64 m_pid = 0;
};
