// The baseline of the start-up and memory figures: a bare Qt widget window, full screen as the
// program's is, with a title and nothing in it.

#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("bare Qt window"));
    if (QScreen *s = QGuiApplication::primaryScreen())
        w.setGeometry(s->geometry());
    w.showFullScreen();
    return QApplication::exec();
}
