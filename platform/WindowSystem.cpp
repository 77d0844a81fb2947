#include "platform/WindowSystem.h"

#include <QByteArray>
#include <QtGlobal>

void PrepareWindowSystem()
{
    // Read by Qt's X11 platform plugin when the application connects to the server.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
}
