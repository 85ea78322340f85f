/*
 * Delivers every event inside a try block, so that a VeloraError or standard exception thrown by a
 * handler is shown in the error box over the active window.
 */
#include "VeloraApplication.h"

#include "settings/VeloraError.h"
#include "widgets/MessageService.h"

VeloraApplication::VeloraApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VeloraApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const VeloraError &e) {
        Messages::error(activeWindow(), e.message());
    } catch (const std::exception &e) {
        Messages::error(activeWindow(), QString::fromLocal8Bit(e.what()));
    }
    return false;
}
