#include "about/About.h"

#include "desktop/FrameExtents.h"
#include "widgets/RxLabel.h"
#include "widgets/Vcl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

using namespace platform;

namespace {

const QColor clBtnShadow(160, 160, 160);
const QColor clBtnHighlight(255, 255, 255);

// One ring of a 3-D frame: top and left in one colour, bottom and right in the other.
void frame3D(QPainter &p, QRect r, const QColor &topLeft, const QColor &bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

// A panel with a raised inner bevel inside a lowered outer one, one pixel each.
class BevelledPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        frame3D(p, rect(), clBtnShadow, clBtnHighlight);
        frame3D(p, rect().adjusted(1, 1, -1, -1), clBtnHighlight, clBtnShadow);
    }
};

// A bevel of the top-line shape: a lowered rule along its top edge.
class TopLineBevel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(clBtnShadow);
        p.drawLine(0, 0, width() - 1, 0);
        p.setPen(clBtnHighlight);
        p.drawLine(0, 1, width() - 1, 1);
    }
};

template<typename W> W *place(W *w, const char *name, QRect geometry)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

QLabel *makeLabel(QWidget *parent, const char *name, QRect geometry, const QString &text,
                  Qt::Alignment alignment, bool autoSize)
{
    auto *l = place(new QLabel(text, parent), name, geometry);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(alignment | Qt::AlignTop);
    // A label that sizes itself keeps its left and top and takes the size of its text.
    if (autoSize)
        l->resize(l->sizeHint());
    return l;
}

// How long a window manager may take to frame the box; a busy one took longer than its first paint.
constexpr qint64 FrameWaitMs = 3000;

} // namespace

TAboutBox::TAboutBox(QWidget *owner) : QDialog(nullptr), m_owner(owner)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));
    // Dialog frame: fixed size, a title bar with only the close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(programIcon());
    setModal(false);
    setSizeGripEnabled(false);
    setFixedSize(298, 225);
    // The box never keeps the program alive, nor ends it when closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    m_frameWatch.setInterval(20);
    connect(&m_frameWatch, &QTimer::timeout, this, &TAboutBox::centreIfFramed);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, clBtnFace);
    pal.setColor(QPalette::Button, clBtnFace);
    pal.setColor(QPalette::WindowText, clWindowText);
    setPalette(pal);
    setFont(vclFont(QStringLiteral("MS Sans Serif"), 8));

    // A window of the main form's: kept above it, and not a window of its own to the session.
    create();
    if (m_owner && m_owner->windowHandle())
        windowHandle()->setTransientParent(m_owner->windowHandle());
}

void TAboutBox::buildContent()
{
    m_built = true;
    auto *OKButton = place(new QPushButton(QStringLiteral("OK"), this), "OKButton", QRect(111, 196, 75, 25));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    auto *Panel2 = place(new BevelledPanel(this), "Panel2", QRect(8, 8, 281, 185));

    auto *WebLabel
        = place(new TRxLabel(QStringLiteral("ZORD-ОС"), Panel2), "WebLabel", QRect(56, 10, 185, 15));
    WebLabel->setFont(vclFont(QStringLiteral("MS Sans Serif"), 8, true));
    WebLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    WebLabel->setWordWrap(true);
    WebLabel->setShadowColor(clHighlight);
    WebLabel->setShadowSize(1);
    WebLabel->setShadowPos(TRxLabel::ShadowPos::RightBottom);
    WebLabel->setToolTip(QStringLiteral("RX Library Web Site"));

    auto *AppIcon = place(new QLabel(Panel2), "AppIcon", QRect(12, 8, 32, 32));
    const QPixmap icon = resourcePicture(QStringLiteral(":/icons/zord-oc.png"));
    AppIcon->setPixmap(icon);
    AppIcon->resize(icon.isNull() ? QSize(32, 32) : icon.size());
    AppIcon->setToolTip(QStringLiteral("Click twice here!"));

    // The version the package and --version give, so that the box never says another one.
    makeLabel(Panel2, "Label1", QRect(13, 76, 62, 13), QStringLiteral(" Version " ZORD_OC_VERSION),
              Qt::AlignLeft, true);
    makeLabel(Panel2, "Label2", QRect(13, 95, 182, 13), QStringLiteral("zord-oc, 2026"), Qt::AlignLeft,
              false);
    place(new TopLineBevel(Panel2), "Bevel1", QRect(5, 120, 271, 2));
    makeLabel(Panel2, "Label4", QRect(16, 128, 250, 13), QStringLiteral("Contact points are: "),
              Qt::AlignHCenter, false);
    makeLabel(Panel2, "Label5", QRect(16, 147, 250, 13), contactText(QCoreApplication::applicationDirPath()),
              Qt::AlignHCenter, false);
    makeLabel(Panel2, "Label6", QRect(8, 164, 250, 13), QStringLiteral("No web site or e-mail address"),
              Qt::AlignHCenter, false)
        ->setWordWrap(true);
    makeLabel(
        Panel2, "Label3", QRect(61, 28, 174, 39),
        QStringLiteral("Методика диагностики процессов\nвнимания и оперативной памяти\n\"Devazezavez irar\""),
        Qt::AlignHCenter, true);

    OKButton->setFocus(Qt::OtherFocusReason);
}

QString TAboutBox::contactText(const QString &programFolder)
{
    // Where a psychologist reads on: what is on this computer, not sources it may not have.
    const QString readme
        = QDir::cleanPath(programFolder + QStringLiteral("/" ZORD_OC_DOC_FROM_BIN "/README.md"));
    if (QFileInfo::exists(readme))
        return QStringLiteral("See ") + readme;
    return QStringLiteral("See README.md in the zord-oc sources");
}

void TAboutBox::OKButtonClick()
{
    setVisible(false);
    Q_EMIT okPressed();
}

void TAboutBox::setVisible(bool visible)
{
    const bool wasVisible = isVisible();
    const bool wasActive = wasVisible && isActiveWindow();
    if (visible && !m_built)
        buildContent();
    if (visible && !wasVisible)
        centreOnScreen();
    const bool framed = !frame().isNull();
    QDialog::setVisible(visible);
    if (visible && !framed) {
        m_shownFor.start();
        m_frameWatch.start();
    } else {
        m_frameWatch.stop();
    }
    // A window made visible becomes the active one, and a secondary window hidden while active
    // hands the keyboard back to the main window; without a window manager nobody else would.
    if (visible && !wasVisible)
        activateWindow();
    if (!visible && wasActive && m_owner && m_owner->isVisible())
        m_owner->activateWindow();
}

QMargins TAboutBox::frame() const
{
    if (const std::optional<QMargins> announced = platform::announcedFrameExtents(this))
        return *announced;
    const QRect f = frameGeometry(), g = geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

void TAboutBox::centreOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    // The whole window, frame included, once the window manager has framed it.
    const QMargins m = frame();
    const QSize outer = size().grownBy(m);
    const QPoint client
        = QPoint(s.x() + (s.width() - outer.width()) / 2, s.y() + (s.height() - outer.height()) / 2)
        + QPoint(m.left(), m.top());
    // move() places the frame as Qt knows it, which may not be the frame yet.
    move(client - (geometry().topLeft() - frameGeometry().topLeft()));
}

void TAboutBox::centreIfFramed()
{
    if (!m_frameWatch.isActive())
        return;
    if (!frame().isNull()) {
        m_frameWatch.stop();
        centreOnScreen();
    } else if (m_shownFor.elapsed() > FrameWaitMs) {
        // Without a window manager no frame comes.
        m_frameWatch.stop();
    }
}

bool TAboutBox::event(QEvent *event)
{
    // A window manager frames the box when it first maps it, after it was placed: by its first
    // painting the frame is usually known, and the box is centred again with it.
    if (event->type() == QEvent::Paint)
        centreIfFramed();
    return QDialog::event(event);
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
