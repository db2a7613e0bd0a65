// Program entry: the command line, the record's sinks, the application, the main form and the About
// box, then the message loop.

#include "about/About.h"
#include "app/Options.h"
#include "app/UnitOC.h"
#include "platform/Desktop.h"
#include "platform/RecordSinks.h"
#include "platform/Termination.h"
#include "platform/Vcl.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <memory>

// Last: Xlib's macros would clash with the Qt headers.
#include <X11/Xlib.h>

namespace {

void writeTo(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Whether Qt can put up a window: without a display it would abort rather than report.
bool displayCanOpen()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    if (platform.isEmpty() || platform.startsWith("xcb")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        XCloseDisplay(display);
    }
    return true;
}

// The record cannot be kept: the user must know before any subject sits down.
int failToStart(const QString &message, char *argv0)
{
    writeTo(stderr, QStringLiteral("zord-oc: %1\n").arg(message));
    if (displayCanOpen()) {
        int qtArgc = 1;
        char *qtArgv[] = { argv0, nullptr };
        QApplication app(qtArgc, qtArgv);
        const QString name = QGuiApplication::platformName();
        if (name != QLatin1String("offscreen") && name != QLatin1String("minimal"))
            QMessageBox::critical(nullptr, QStringLiteral("ZORD.OC"),
                                  QStringLiteral("Протокол тестирования не может быть записан, программа "
                                                 "не запущена.\n\n%1")
                                      .arg(message));
    }
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    platform::ensureStandardDescriptors();
    const QDateTime startTime = QDateTime::currentDateTime();

    const ParsedOptions parsed = parseOptions(argc, argv);
    if (!parsed.error.isEmpty()) {
        writeTo(stderr, QStringLiteral("zord-oc: %1\n").arg(parsed.error) + usageText());
        return 2;
    }
    if (parsed.options.help) {
        writeTo(stdout, usageText());
        return 0;
    }
    if (parsed.options.version) {
        writeTo(stdout, versionText());
        return 0;
    }

    // In a Wayland session, XWayland keeps the pointer and keyboard calls working.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The sinks outlive the form that writes to them.
    QString error;
    const std::unique_ptr<platform::FileSink> recordFile = parsed.options.recordPath
        ? platform::FileSink::openAppend(*parsed.options.recordPath, parsed.options.encoding, &error)
        : platform::FileSink::createNew(platform::defaultRecordFolder(), startTime, parsed.options.encoding,
                                        &error);
    if (!recordFile)
        return failToStart(error, argv[0]);
    platform::StdoutSink recordOut;

    // Qt sees none of our options: a record path must never be taken for one of its own.
    int qtArgc = 1;
    char *qtArgv[] = { argv[0], nullptr };
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("ZORD.OC"));
    platform::installFonts();

    platform::X11Desktop desktop;
    SystemClock clock;
    FormEnvironment env;
    env.desktop = &desktop;
    env.clock = &clock;
    env.regional = RegionalSettings::fromLocale();
    env.recordSinks = { &recordOut, recordFile.get() };
    env.recordFile = QFileInfo(recordFile->path()).absoluteFilePath();
    env.sessionsTable = parsed.options.sessionsPath.value_or(platform::defaultSessionsTable());

    TForm1 Form1(env);
    TAboutBox AboutBox(&Form1);
    Form1.AboutBox = &AboutBox;
    platform::closeOnTermination(&Form1);
    Form1.showAsMainWindow();
    return QApplication::exec();
}
