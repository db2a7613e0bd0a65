// Program entry: the application, the main form and the About box, then the message loop.

#include "about/About.h"
#include "app/UnitOC.h"
#include "platform/Desktop.h"
#include "platform/Termination.h"
#include "platform/Vcl.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // In a Wayland session, XWayland keeps the pointer and keyboard calls working.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZORD.OC"));
    platform::installFontSubstitutions();

    platform::X11Desktop desktop;
    SystemClock clock;
    FormEnvironment env;
    env.desktop = &desktop;
    env.clock = &clock;
    env.regional = RegionalSettings::fromLocale();

    TForm1 Form1(env);
    TAboutBox AboutBox(&Form1);
    Form1.AboutBox = &AboutBox;
    platform::closeOnTermination(&Form1);
    Form1.showAsMainWindow();
    return QApplication::exec();
}
