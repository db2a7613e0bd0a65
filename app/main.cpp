// Program entry: the command line, the record's sinks, the application, the main form and the About
// box, then the message loop.

#include "about/About.h"
#include "app/Options.h"
#include "app/UnitOC.h"
#include "desktop/Desktop.h"
#include "desktop/SessionBus.h"
#include "desktop/Termination.h"
#include "settings/SharedFolder.h"
#include "storage/PendingShare.h"
#include "storage/RecordSinks.h"
#include "storage/SafeFiles.h"
#include "storage/SessionsTableAppend.h"
#include "storage/SubjectHistoryReader.h"
#include "widgets/Vcl.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// Last: Xlib's macros would clash with the Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

void writeTo(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// What the X screen tells before the application connects, over one connection.
struct XScreenProbe
{
    // The program is to run on X and no X server answers: Qt would abort with a misleading message
    // rather than say so.
    bool displayMissing = false;
    // The accessibility bus a desktop names on the screen (the root window's AT_SPI_BUS), which Qt's
    // accessibility bridge connects to as it starts.
    QString accessibilityBus;
};

QString accessibilityBusOf(Display *display)
{
    QString address;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom atom = XInternAtom(display, "AT_SPI_BUS", True);
    if (atom != None
        && XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_STRING, &type,
                              &format, &items, &after, &data)
            == Success
        && data && format == 8)
        address = QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<qsizetype>(items));
    if (data)
        XFree(data);
    return address;
}

XScreenProbe probeXScreen()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool onX = platform.isEmpty() || platform.startsWith("xcb");
    XScreenProbe probe;
    Display *display = qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : XOpenDisplay(nullptr);
    probe.displayMissing = onX && !display;
    if (display) {
        probe.accessibilityBus = accessibilityBusOf(display);
        XCloseDisplay(display);
    }
    return probe;
}

QtMessageHandler qtMessages = nullptr;

// While the application connects to the window system: a failure there (the X display gone since it was
// checked, a platform plugin that cannot start) ends the start with the program's own status, not
// Qt's abort. No file has been made yet.
void startMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        qtMessages(type, context, message);
        return;
    }
    writeTo(stderr,
            QStringLiteral("zord-oc: no window can be shown: %1\n")
                .arg(message.section(QLatin1Char('\n'), 0, 0)));
    std::_Exit(2);
}

const QString recordHeading
    = QStringLiteral("Протокол тестирования не может быть записан, программа не запущена.");
const QString settingsHeading
    = QStringLiteral("Настройки программы не могут быть приняты, программа не запущена.");

// How long the start waits for the share's server to answer the check of its folders.
constexpr std::chrono::milliseconds ShareCheckWait(3000);

// The record cannot be kept: the user must know before any subject sits down.
int failToStart(const QString &message, const QString &heading = recordHeading)
{
    writeTo(stderr, QStringLiteral("zord-oc: %1\n").arg(message));
    // There is no screen to show a message on.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return 2;
    // A start stopped before the window system was reached connects now, for the box alone.
    int qtArgc = 1;
    char name[] = "zord-oc";
    char *qtArgv[] = { name, nullptr };
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        qtMessages = qInstallMessageHandler(startMessage);
        app = std::make_unique<QApplication>(qtArgc, qtArgv);
        qInstallMessageHandler(qtMessages);
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ZORD.OC"),
                    QStringLiteral("%1\n\n%2").arg(heading, message), QMessageBox::Ok);
    // A signal still ends the program while the box waits.
    platform::closeOnTermination(&box);
    box.exec();
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // The program's own delivery of the lab's queue, in a process of its own (see DeliveryRun).
    if (argc == 2 && std::strcmp(argv[1], "--deliver-pending") == 0)
        return platform::deliverPendingCommand("zord-oc");
    platform::ensureStandardDescriptors();
    // Before any file is made: a signal from here on closes the program the ordinary way.
    platform::installTerminationHandler();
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

    const XScreenProbe screen = probeXScreen();
    if (screen.displayMissing) {
        writeTo(stderr, QStringLiteral("zord-oc: no X display: set DISPLAY, or run under xvfb-run\n"));
        return 2;
    }

    // The lab's settings, and the shares they name, before anything is made.
    const settings::SettingsRead lab = settings::readSettings(settings::settingsFiles(), parsed.options.lab);
    if (!lab.error.isEmpty())
        return failToStart(lab.error, settingsHeading);
    const bool sharesSet
        = !lab.settings.sharedRecords.value.isEmpty() || !lab.settings.sharedSessions.value.isEmpty();
    bool shareAnswered = true;
    if (sharesSet) {
        const std::optional<QString> refusal = settings::answerWithin(
            [checked = lab.settings] { return settings::shareRefusal(checked); }, ShareCheckWait);
        if (refusal && !refusal->isEmpty())
            return failToStart(*refusal, settingsHeading);
        shareAnswered = refusal.has_value();
        if (!shareAnswered)
            writeTo(stderr,
                    QStringLiteral("zord-oc: the lab's share did not answer within %1 s; this session's "
                                   "record and row stay on this computer and are queued for the share, "
                                   "which the next start checks and delivers to.\n")
                        .arg(ShareCheckWait.count() / 1000));
    }

    // Where the records go is known before anything is made or connected: a home that cannot hold them
    // stops the start at once (and makes nothing, not even the toolkit's caches under that home).
    QString error;
    const std::optional<platform::PrivateFolder> recordsFolder = platform::defaultRecordFolder(&error);
    // With --record the default folder is needed for the sessions table only.
    const QString folderError = error;
    if (!parsed.options.recordPath && !recordsFolder)
        return failToStart(folderError);

    // A bus that takes the connection and never answers would hold the start (and every signal) in Qt's
    // accessibility bridge, which asks for it as the first control is made.
    platform::hideSilentBuses(screen.accessibilityBus);

    // No session manager's connection: when it goes at a logout, its library ends the process with
    // status 1 at once, which may be before the close. The logout's end of the display closes the
    // program instead (closeOnDisplayLoss).
    qunsetenv("SESSION_MANAGER");
    // Qt sees none of our options: a record path must never be taken for one of its own.
    int qtArgc = 1;
    char *qtArgv[] = { argv[0], nullptr };
    // Connected to the window system before any file is made: a start that cannot show a window makes
    // none.
    qtMessages = qInstallMessageHandler(startMessage);
    QApplication app(qtArgc, qtArgv);
    qInstallMessageHandler(qtMessages);
    QApplication::setApplicationName(QStringLiteral("ZORD.OC"));

    // The sinks outlive the form that writes to them.
    std::unique_ptr<platform::FileSink> recordFile;
    if (parsed.options.recordPath) {
        error.clear();
        recordFile
            = platform::FileSink::openAppend(*parsed.options.recordPath, parsed.options.encoding, &error);
        if (recordFile)
            recordFile->setCopyPlace(recordsFolder, startTime);
    } else {
        recordFile
            = platform::FileSink::createNew(*recordsFolder, startTime, parsed.options.encoding, &error);
    }
    if (!recordFile)
        return failToStart(error);
    platform::StdoutSink recordOut;
    platform::installFonts();

    platform::X11Desktop desktop;
    SystemClock clock;
    FormEnvironment env;
    env.desktop = &desktop;
    env.clock = &clock;
    env.regional = RegionalSettings::fromLocale();
    env.contentSet = parsed.options.contentSet;
    env.nameLetters = parsed.options.latinName ? NameLetters::Latin : NameLetters::Russian;
    // The file first: a reader of standard output can never hold up a line's way to the disk.
    env.recordSinks = { recordFile.get(), &recordOut };
    env.recordFile = recordFile.get();
    env.recordFilePath = QFileInfo(platform::displayPath(recordFile->path())).absoluteFilePath();
    std::optional<platform::SessionsTableAppend> sessionsTable;
    // The local table first; the lab's gets the row from the share's queue.
    if (!parsed.options.sessionsPath)
        sessionsTable = recordsFolder ? platform::SessionsTableAppend::inFolder(*recordsFolder)
                                      : platform::SessionsTableAppend::unavailable(folderError);
    else if (!parsed.options.sessionsPath->isEmpty())
        sessionsTable = platform::SessionsTableAppend::at(*parsed.options.sessionsPath);
    env.sessionsTable = sessionsTable ? &*sessionsTable : nullptr;
    // The host name unless the settings or --station name it otherwise.
    env.station = lab.settings.station.value;
    // The history comes from the table the row goes to, and from the lab's table too, which holds the
    // other stations' sessions.
    QByteArrayList historyTables;
    if (sessionsTable && !sessionsTable->path().isEmpty())
        historyTables << sessionsTable->path();
    if (!lab.settings.sharedSessions.value.isEmpty() && shareAnswered)
        historyTables << lab.settings.sharedSessions.value;
    platform::SubjectHistoryReader subjectHistory(historyTables);
    env.subjectHistory = &subjectHistory;
    std::optional<platform::LabShare> share;
    if (sharesSet) {
        error.clear();
        if (const std::optional<platform::PrivateFolder> queue = platform::defaultPendingFolder(&error)) {
            share = platform::LabShare { QByteArray(),
                                         lab.settings.sharedSessions.value,
                                         *queue,
                                         { "/proc/self/exe", "--deliver-pending" },
                                         shareAnswered };
            // Each station's copies in a folder of its own: two stations' records of one second never
            // meet, and each keeps its record's own name.
            if (!lab.settings.sharedRecords.value.isEmpty())
                share->recordsFolder
                    = lab.settings.sharedRecords.value + '/' + lab.settings.station.value.toUtf8();
        } else {
            return failToStart(QStringLiteral("no local queue for the lab's share: %1").arg(error),
                               settingsHeading);
        }
    }
    env.share = share ? &*share : nullptr;

    TForm1 Form1(env);
    TAboutBox AboutBox(&Form1);
    Form1.setAboutBox(&AboutBox);
    platform::closeOnTermination(&Form1);
    const auto end = [&](int status) {
        recordOut.finish();
        platform::finishStderr();
        // The psychologist was told where the whole record is; the status says the file is not it.
        return recordFile->failed() ? 1 : status;
    };
    platform::closeOnDisplayLoss(&Form1, [&] { return end(0); });
    Form1.showAsMainWindow();
    const int status = QApplication::exec();
    return platform::endedWith(end(status));
}
