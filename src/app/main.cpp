#include "app/Version.h"
#include "mainwindow/QtTranslations.h"
#include "mainwindow/TfrmMain.h"
#include "mainwindow/VeloraApplication.h"
#include "platform/SingleInstance.h"
#include "settings/FileHelpers.h"
#include "settings/PrivateFiles.h"
#include "widgets/MessageService.h"

#include <QLocale>

int main(int argc, char **argv)
{
    // Ledgers, backups and settings are the account's own: everything the
    // program creates is readable by this account only.
    PrivateFiles::forNewFiles();
    VeloraApplication app(argc, argv);
    // The title of the running application, and the key of the single-instance guard.
    const QString title = QStringLiteral("Velora-理财账本 1.0");
    QApplication::setApplicationName(title);
    QApplication::setApplicationVersion(Version::FileVersion());
    // Calendars, month names and number boxes in the Chinese form.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt's own buttons (确定, 取消, 是, 否 in its dialogs) in Chinese too.
    InstallQtTranslations();

    SingleInstance guard(title);
    if (guard.anotherIsRunning()) {
        Messages::informationWithCaption(nullptr, QStringLiteral("Velora-理财账本"),
                                         QStringLiteral("好像已经有一个Velora-理财账本软件在运行了哦。"));
        return 0;
    }
    guard.listen();

    TfrmMain main(AppFolderPath());
    QObject::connect(&guard, &SingleInstance::activationRequested, &main, [&main] {
        main.showNormal();
        main.showMaximized();
        main.raise();
        main.activateWindow();
    });
    main.show();
    return app.exec();
}
