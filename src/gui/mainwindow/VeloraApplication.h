#pragma once
#include <QApplication>

/// The application object. An error that no handler caught (a refused INI
/// write, a database error) ends up here and is shown in the application's
/// error box instead of ending the program.
class VeloraApplication : public QApplication {
    Q_OBJECT
public:
    VeloraApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
