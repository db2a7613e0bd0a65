// oc-content-sheet SET OUT.png: one picture of a content set's stimuli for review, the nine gauges
// at their task-panel places and the five task diagrams below them.

#include "content/Content.h"
#include "drawing/AlgorithmDrawing.h"
#include "drawing/GaugeDrawing.h"
#include "widgets/Canvas.h"
#include "widgets/Vcl.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int SheetWidth = 587;
constexpr int SheetHeight = 600;
// Three gauge rows of 168 pixels end here.
constexpr int DiagramTop = 504;
// The fifth diagram starts at 4 x 120 = 480, which leaves 107 pixels to the sheet's right edge.
constexpr int DiagramPitch = 120;

const char usage[] = "Usage: oc-content-sheet SET OUT.png\n"
                     "       oc-content-sheet --help | --version\n"
                     "\n"
                     "Draws content set SET (0 to 3; 0 is the worked example) of zord-oc's test on one\n"
                     "sheet for review: the nine gauges at their task-screen places and the five task\n"
                     "diagrams below them, into the PNG picture OUT.png. It needs no display.\n"
                     "\n"
                     "Exit status: 0 the sheet was written, 1 the picture could not be written, 2 a bad\n"
                     "command line.\n";

// Returns the exit status for a bad command line, so that main can print the message and leave in
// one statement.
int fail(const char *message)
{
    std::fprintf(stderr, "oc-content-sheet: %s (usage: oc-content-sheet SET OUT.png, SET 0 to 3)\n", message);
    return 2;
}

QImage renderSheet(int set)
{
    QImage sheet(SheetWidth, SheetHeight, QImage::Format_RGB32);
    sheet.fill(platform::clBtnFace);
    QPainter p(&sheet);
    for (int g = 1; g <= GaugeCount; ++g) {
        // drawGauge is given no place on the sheet: each gauge is drawn into a picture of its own,
        // and its place is settled only when that is copied.
        QImage gauge(drawing::GaugeWidth, drawing::GaugeHeight, QImage::Format_RGB32);
        gauge.fill(platform::clWhite);
        platform::TCanvas canvas(gauge);
        drawing::drawGauge(canvas, set, g, platform::clBtnFace);
        // Row by row, three to a row: gauge 5 goes to column 1, row 1, at 208, 168, and gauge 9 to
        // 416, 336.
        p.drawImage(208 * ((g - 1) % 3), 168 * ((g - 1) / 3), gauge);
    }
    for (int t = 1; t <= TaskCount; ++t) {
        QImage diagram(drawing::AlgorithmWidth, drawing::AlgorithmHeight, QImage::Format_RGB32);
        diagram.fill(platform::clWhite);
        platform::TCanvas canvas(diagram);
        drawing::drawAlgorithm(canvas, set, t);
        p.drawImage(DiagramPitch * (t - 1), DiagramTop, diagram);
    }
    return sheet;
}

} // namespace

int main(int argc, char **argv)
{
    // Answered before the application is made, so neither this nor the version needs a platform or
    // fonts.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return EXIT_SUCCESS;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("oc-content-sheet " ZORD_OC_VERSION);
        return EXIT_SUCCESS;
    }
    if (argc != 3)
        return fail("expected two arguments");
    const QString setText = QString::fromLocal8Bit(argv[1]);
    bool ok = false;
    const int set = setText.toInt(&ok);
    // toInt skips white space around the number, so the comparison with the trimmed text is what
    // refuses an argument such as " 2".
    if (!ok || set < 0 || set >= ContentSetCount || setText.trimmed() != setText)
        return fail("SET must be a content set from 0 to 3");
    const QString out = QString::fromLocal8Bit(argv[2]);
    if (out.isEmpty())
        return fail("OUT.png must name a file");

    // Fonts need a GUI application; without a display the offscreen platform does.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is picked during construction, so the variable has to be set before this line.
    QGuiApplication app(argc, argv);
    platform::installFonts();

    // The format is given, so the picture is a PNG whatever ending the name has.
    if (!renderSheet(set).save(out, "PNG")) {
        std::fprintf(stderr, "oc-content-sheet: cannot write %s\n", argv[2]);
        return 1;
    }
    return EXIT_SUCCESS;
}
