#include "widgets/Vcl.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QTimer>
#include <QWindow>

#include <cmath>

#include <fontconfig/fontconfig.h>

namespace platform {

int pixelsForPoints(int points)
{
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

QFont vclFont(const QString &name, int points, bool bold)
{
    QFont f(name);
    f.setPixelSize(pixelsForPoints(points));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferDefault);
    // Whole-pixel advances, as the forms were laid out with: a line of the instruction then fits
    // its memo as designed.
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

namespace {

// Only the Liberation faces, from the folders of Debian's packages (in the order fontconfig scans
// them), rendered with the settings of Debian's default configuration: the font database is then built
// from twelve faces instead of every one installed, and none of the system's rule files is read.
constexpr char programFontsConfiguration[] = R"(<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts/truetype/liberation</dir>
  <dir>/usr/share/fonts/truetype/liberation2</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <match target="pattern">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
  </match>
</fontconfig>
)";

// A file of `family` under `config`, or an empty string.
QString fontFile(FcConfig *config, const char *family)
{
    FcPattern *pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet *fonts = FcFontList(config, pattern, objects);
    QString file;
    FcChar8 *name = nullptr;
    if (fonts && fonts->nfont > 0 && FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &name) == FcResultMatch)
        file = QString::fromLocal8Bit(reinterpret_cast<const char *>(name));
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return file;
}

// One face of the current configuration, to have Qt's font database rebuilt with; empty while the
// system's configuration is in use.
QString &rebuildFace()
{
    static QString file;
    return file;
}

// Makes `config` fontconfig's current one and has Qt rebuild its font database from it when next
// needed: removing an application font is what makes it forget every face it holds.
void useConfiguration(FcConfig *config, const QString &face)
{
    FcConfigSetCurrent(config);
    FcConfigDestroy(config);
    const int id = QFontDatabase::addApplicationFont(face);
    if (id >= 0)
        QFontDatabase::removeApplicationFont(id);
}

bool fontsInstalledBefore = false;

} // namespace

void installFonts()
{
    FcConfig *config = FcConfigCreate();
    QString face;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(programFontsConfiguration),
                                       FcTrue)
        && FcConfigBuildFonts(config)) {
        face = fontFile(config, "Liberation Sans");
        // All three families, or a form would be drawn in some other face.
        if (fontFile(config, "Liberation Mono").isEmpty() || fontFile(config, "Liberation Serif").isEmpty())
            face.clear();
    }
    if (face.isEmpty()) {
        // Not where Debian puts them: the system's configuration finds them, if anything does.
        FcConfigDestroy(config);
    } else if (!fontsInstalledBefore) {
        // Qt has not read a font yet: it builds its database from this configuration in the first place.
        FcConfigSetCurrent(config);
        FcConfigDestroy(config);
    } else {
        useConfiguration(config, face);
    }
    rebuildFace() = face;
    fontsInstalledBefore = true;

    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    // Also spares loading a second face for what starts in the default font (an edit's empty text).
    QGuiApplication::setFont(vclFont(QStringLiteral("MS Sans Serif"), 8));
}

void addSystemFonts()
{
    QString &face = rebuildFace();
    FcConfig *system = face.isEmpty() ? nullptr : FcInitLoadConfigAndFonts();
    if (!system)
        return;
    useConfiguration(system, face);
    face.clear();
}

void addSystemFontsOnceExposed(QWindow *window)
{
    class FirstExpose final : public QObject
    {
    public:
        using QObject::QObject;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
                watched->removeEventFilter(this);
                // After the paint this exposure brings: the window reaches the screen first.
                QTimer::singleShot(0, this, [this] {
                    addSystemFonts();
                    deleteLater();
                });
            }
            return false;
        }
    };
    window->installEventFilter(new FirstExpose(window));
}

QPixmap resourcePicture(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon programIcon()
{
    return QIcon(resourcePicture(QStringLiteral(":/icons/zord-oc.png")));
}

} // namespace platform
