// The baseline of the start-up and memory figures: a bare Qt widget window, full screen as the
// program's is, with a title and nothing in it. To find what the program's extra time and memory are
// made of, it can also show one line of text (--label).

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    QWidget w;
    w.setWindowTitle(QStringLiteral("bare Qt window"));
    if (args.contains(QStringLiteral("--label")))
        (new QLabel(QStringLiteral("Текст text"), &w))->move(100, 100);
    if (QScreen *s = QGuiApplication::primaryScreen())
        w.setGeometry(s->geometry());
    w.showFullScreen();
    return QApplication::exec();
}
