#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

/// One running copy per application title and system user. The first copy
/// listens on a local socket named after the title; a second copy finds it,
/// asks it to come to the front, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &title, QObject *parent = nullptr);
    /// True when another copy answered; it has been asked to come to the front.
    bool anotherIsRunning();
    /// Starts listening as the first copy.
    bool listen();

signals:
    /// A second copy asked this one to come to the front.
    void activationRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};
