// TForm1: its layout, FormCreate, FormShow, FormClose, the window menu, MovePointerTo, the key preview
// and the window's activation.
#include "app/UnitOC.h"

#include "about/About.h"
#include "desktop/Desktop.h"
#include "desktop/WindowMenu.h"
#include "run/ScreenTexts.h"
#include "storage/DeliveryRun.h"
#include "storage/SubjectHistoryReader.h"
#include "timing/TimingTrace.h"
#include "widgets/FormStyle.h"
#include "widgets/Memo.h"
#include "widgets/Vcl.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <limits>
#include <utility>

using namespace platform;

namespace {

QWidget *makePanel(QWidget *parent, const char *name, QRect geometry)
{
    auto *p = new QWidget(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setGeometry(geometry);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, clBtnFace);
    p->setPalette(pal);
    return p;
}

QGroupBox *makeGroupBox(QWidget *parent, const char *name, QRect geometry, const QString &caption,
                        const QFont &font, const QColor &colour)
{
    auto *g = new QGroupBox(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(geometry);
    g->setStyle(formStyle());
    // The font first: a title measured in the inherited font would load that face for nothing.
    g->setFont(font);
    g->setTitle(caption);
    QPalette pal = g->palette();
    pal.setColor(QPalette::WindowText, colour);
    g->setPalette(pal);
    return g;
}

TBitBtn *makeButton(TBitBtn *b, QWidget *parent, const char *name, QRect geometry, const QString &caption,
                    const QFont &font, const QColor &colour)
{
    b->setParent(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setText(caption);
    b->setFont(font);
    QPalette pal = b->palette();
    pal.setColor(QPalette::Active, QPalette::ButtonText, colour);
    pal.setColor(QPalette::Inactive, QPalette::ButtonText, colour);
    b->setPalette(pal);
    return b;
}

QPixmap glyph(const char *name)
{
    return resourcePicture(QStringLiteral(":/glyphs/%1.png").arg(QLatin1String(name)));
}

} // namespace

TForm1::TForm1(FormEnvironment env, QWidget *parent)
    : QWidget(parent), m_env(std::move(env)), m_session(*m_env.clock, *this, m_env.regional, m_env.contentSet)
{
    setObjectName(QStringLiteral("Form1"));
    // The trace's first line names the session, as its row in the sessions table does.
    traceTimingNote(QByteArray("session session_id=" + m_session.sessionId().toLatin1()).constData());
    // Whether input events are stamped on our clock, so that readings may take their time.
    clock().checkEventClock([this] { return desktop().windowSystemTimeMs(); });
    buildLayout();
    FormCreate();
    // Key preview: key presses reach the form at its window before the focused control.
    create();
    windowHandle()->installEventFilter(this);
    // What an earlier session left for the lab's share, once the window is up.
    QTimer::singleShot(0, this, [this] { deliverToShare(DeliveryFor::Start); });
}

TForm1::~TForm1()
{
    if (!m_closed)
        FormClose();
}

void TForm1::buildLayout()
{
    setWindowTitle(QStringLiteral("ЗОРД - Тест Devazezavez irar"));
    setWindowIcon(programIcon());
    resize(1028, 753);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, clBtnFace);
    pal.setColor(QPalette::Button, clBtnFace);
    setPalette(pal);
    setFont(vclFont(QStringLiteral("System"), 8));

    paTask = makePanel(this, "paTask", QRect(221, 10, 586, 491));
    paInstr = makePanel(this, "paInstr", QRect(0, 0, 1028, 753));
    paInstr->setFont(vclFont(QStringLiteral("MS Sans Serif"), 8));
    PaPassword = makePanel(this, "PaPassword", QRect(0, 0, 1028, 753));
    paAnswer = makePanel(this, "paAnswer", QRect(0, 460, 1020, 281));

    gbInstr = makeGroupBox(paInstr, "gbInstr", QRect(4, 4, 1015, 440), QStringLiteral("Инструкция к заданию"),
                           vclFont(QStringLiteral("Arial"), 14), clMaroon);
    auto *memo = new TMemo(gbInstr);
    mInstruction = memo;
    mInstruction->setObjectName(QStringLiteral("mInstruction"));
    mInstruction->setGeometry(6, 24, 1002, 409);
    mInstruction->setFont(vclFont(QStringLiteral("Courier New"), 14));
    mInstruction->setReadOnly(true);
    // Tab characters accepted: the memo keeps the focus on Tab.
    memo->setWantTabs(true);
    mInstruction->setLineWrapMode(QTextEdit::NoWrap);
    mInstruction->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mInstruction->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An edit control's narrow margin: the widest instruction line fits the memo.
    mInstruction->document()->setDocumentMargin(2);
    mInstruction->setContextMenuPolicy(Qt::NoContextMenu);
    {
        QPalette mp = mInstruction->palette();
        mp.setColor(QPalette::Base, clWhite);
        mp.setColor(QPalette::Text, clWindowText);
        mInstruction->setPalette(mp);
    }
    mInstruction->setPlainText(instructionLines().join(QLatin1Char('\n')));

    const QFont buttonFont = vclFont(QStringLiteral("MS Sans Serif"), 12, true);
    bbFinish = makeButton(new TBitBtn, paAnswer, "bbFinish", QRect(16, 11, 150, 30),
                          QStringLiteral("F1 - Закончить"), buttonFont, clMaroon);
    bbEnter = makeButton(new TBitBtn, paAnswer, "bbEnter", QRect(840, 11, 175, 30),
                         QStringLiteral("Enter - Переход"), buttonFont, clMaroon);
    bbEnter->setGlyph(glyph("arrow-right"), TBitBtn::GlyphSide::Right, 4);
    bbTrial = makeButton(new TBitBtn, paAnswer, "bbTrial", QRect(856, 235, 150, 30),
                         QStringLiteral("F1 - Пример"), buttonFont, clMaroon);
    bbFinish->setEnabled(false);
    connect(bbFinish, &QPushButton::clicked, this, [this] { bbFinishClick(); });
    connect(bbEnter, &QPushButton::clicked, this, [this] { bbEnterClick(); });
    connect(bbTrial, &QPushButton::clicked, this, [this] { bbTrialClick(); });

    buildRegistrationPanel();

    // Tab order: paTask 0, paAnswer 1, paInstr 2, PaPassword 3.
    setTabOrder(paTask, paAnswer);
    setTabOrder(paAnswer, paInstr);
    setTabOrder(paInstr, PaPassword);

    // Panels, group boxes and images take no focus, so a click on them leaves it where it was; the
    // blank panel and the answer panel are given it only by the handlers. The buttons of the answer
    // area click without taking it from the answer field.
    for (TBitBtn *b : { bbFinish, bbEnter, bbTrial })
        b->setFocusPolicy(Qt::TabFocus);
}

void TForm1::buildRegistrationPanel()
{
    const QFont font12 = vclFont(QStringLiteral("MS Sans Serif"), 12);

    GroupBoxUser
        = makeGroupBox(PaPassword, "GroupBoxUser", QRect(303, 208, 338, 73), QString(), font12, clMaroon);
    EditUser = new QLineEdit(GroupBoxUser);
    EditUser->setObjectName(QStringLiteral("EditUser"));
    EditUser->setGeometry(16, 28, 305, 28);
    EditUser->setFont(font12);

    GroupBoxPasswrd
        = makeGroupBox(PaPassword, "GroupBoxPasswrd", QRect(303, 296, 338, 73), QString(), font12, clMaroon);
    EditPassword = new QLineEdit(GroupBoxPasswrd);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setGeometry(16, 28, 305, 28);
    EditPassword->setFont(font12);
    // Its keys pass the form first: where the desktop's layout is not Russian, it types Russian ones.
    EditPassword->installEventFilter(this);
    // No cut of a long paste: the record holds what was entered.
    EditUser->setMaxLength(std::numeric_limits<int>::max());
    EditPassword->setMaxLength(std::numeric_limits<int>::max());

    gbVariant = makeGroupBox(PaPassword, "gbVariant", QRect(303, 120, 338, 73),
                             QStringLiteral("Выбор варианта теста"), font12, clMaroon);
    cbVariant = new QComboBox(gbVariant);
    cbVariant->setObjectName(QStringLiteral("cbVariant"));
    cbVariant->setGeometry(98, 30, 137, 28);
    cbVariant->setFont(font12);
    cbVariant->setStyle(formStyle());
    // A drop-down list: the variant is always one of the three.
    cbVariant->setEditable(false);
    cbVariant->addItems(
        { QStringLiteral("Вариант A"), QStringLiteral("Вариант B"), QStringLiteral("Вариант C") });

    BtnEnter = makeButton(new TBitBtn, PaPassword, "BtnEnter", QRect(272, 408, 145, 33),
                          QStringLiteral("Enter - Ввод"), font12, clWindowText);
    BtnEnter->setGlyph(glyph("check-green"), TBitBtn::GlyphSide::Left, 12);
    BtnExit = makeButton(new TBitBtn, PaPassword, "BtnExit", QRect(528, 408, 145, 33),
                         QStringLiteral("Esc - Выход"), font12, clWindowText);
    BtnExit->setGlyph(glyph("check-red"), TBitBtn::GlyphSide::Left, 8);
    lbLayout = new QLabel(PaPassword);
    lbLayout->setObjectName(QStringLiteral("lbLayout"));
    // The first line level with the name field's text.
    lbLayout->setGeometry(656, 328, 372, 48);
    lbLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbLayout->setFont(font12);
    lbHistory = new QLabel(PaPassword);
    lbHistory->setObjectName(QStringLiteral("lbHistory"));
    // Beside the code box, level with its text, and clear of the layout line below.
    lbHistory->setGeometry(656, 240, 372, 84);
    lbHistory->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbHistory->setWordWrap(true);
    lbHistory->setFont(font12);
    connect(EditUser, &QLineEdit::textChanged, this, [this] { showHistoryLine(); });
    connect(EditPassword, &QLineEdit::textChanged, this, [this] { showHistoryLine(); });
    connect(cbVariant, &QComboBox::currentIndexChanged, this, [this] { showHistoryLine(); });
    // The desktop may change the group at any moment (its own key, its own rules on focus).
    m_layoutWatch = new QTimer(this);
    m_layoutWatch->setInterval(250);
    connect(m_layoutWatch, &QTimer::timeout, this, [this] { showKeyboardLayout(); });

    connect(BtnEnter, &QPushButton::clicked, this, [this] { BtnEnterClick(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { BtnExitClick(); });

    setTabOrder(EditUser, EditPassword);
    setTabOrder(EditPassword, cbVariant);
    setTabOrder(cbVariant, BtnEnter);
    setTabOrder(BtnEnter, BtnExit);

    for (QWidget *w : { static_cast<QWidget *>(gbVariant), static_cast<QWidget *>(GroupBoxUser),
                        static_cast<QWidget *>(GroupBoxPasswrd), static_cast<QWidget *>(BtnEnter),
                        static_cast<QWidget *>(BtnExit), static_cast<QWidget *>(lbLayout),
                        static_cast<QWidget *>(lbHistory) })
        w->setVisible(false);
}

void TForm1::FormCreate()
{
    desktop().setMainWindow(this);
    m_session.open(m_env.recordSinks, m_env.recordFilePath, m_env.station);
    if (m_env.subjectHistory) {
        connect(m_env.subjectHistory, &platform::SubjectHistoryReader::read, this,
                [this](const SubjectHistory &history) {
                    m_history = history;
                    showHistoryLine();
                });
        m_env.subjectHistory->start();
    }
    desktop().lockKeyboardLayout("00000409");
    cbVariant->setCurrentIndex(0);
    PaPassword->raise();
    // What the blank panel covers is off view, and out of the Tab chain, until registration completes.
    for (QWidget *covered : { paTask, paInstr, paAnswer })
        covered->setVisible(false);
    WindowMenu *menu = WindowMenu::of(this);
    menu->appendSeparator();
    menu->appendItem(1025, QStringLiteral("О программе"));
    connect(menu, &WindowMenu::command, this, &TForm1::WindowMenuCommand);
    bbEnter->setEnabled(false);
    desktop().fillScreen(true);
}

void TForm1::FormShow() { }

void TForm1::FormClose()
{
    m_closed = true;
    m_layoutWatch->stop();
    // The psychologist's desktop gets back the group it had before the program's locks.
    desktop().restoreKeyboardLayout();
    desktop().fillScreen(false);
    finishProtocol();
    m_session.close();
    finishShareDelivery();
}

void TForm1::showAsMainWindow()
{
    desktop().showMainWindow(this);
    PaPassword->setFocus(Qt::OtherFocusReason);
}

void TForm1::setAboutBox(TAboutBox *box)
{
    if (m_aboutBox)
        disconnect(m_aboutBox, nullptr, this, nullptr);
    m_aboutBox = box;
    if (box)
        connect(box, &TAboutBox::okPressed, this, &TForm1::AboutBoxOKPressed);
}

void TForm1::WindowMenuCommand(std::uint32_t command)
{
    if (command == 1025 && m_aboutBox && !m_closed)
        m_aboutBox->setVisible(true);
    defaultWindowMenuCommand(this, command);
}

void TForm1::MovePointerTo(std::uint16_t x, std::uint16_t y)
{
    desktop().movePointer(x, y);
}

void TForm1::focusIfShown(QWidget *w)
{
    if (w && w->isVisible() && w->isEnabled())
        w->setFocus(Qt::OtherFocusReason);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const char *kind = nullptr;
    switch (event->type()) {
    case QEvent::KeyPress:
        kind = "key-press";
        break;
    case QEvent::KeyRelease:
        kind = "key-release";
        break;
    case QEvent::MouseButtonPress:
        kind = "mouse-press";
        break;
    case QEvent::MouseButtonRelease:
        kind = "mouse-release";
        break;
    default:
        break;
    }
    if (watched == EditPassword && event->type() == QEvent::KeyPress && !m_closed)
        return typeNameKey(*static_cast<QKeyEvent *>(event)) || QWidget::eventFilter(watched, event);
    if (watched != windowHandle() || !kind || m_closed)
        return QWidget::eventFilter(watched, event);
    // The session's steps for this event take its own timestamp where it can be trusted, and are traced
    // against it, so the event is delivered here, while it is the one being handled. An event the
    // program or the toolkit made itself has no instant of the subject's.
    const bool mouse
        = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease;
    const bool synthesized = !event->spontaneous()
        || (mouse && static_cast<QMouseEvent *>(event)->source() != Qt::MouseEventNotSynthesized);
    TimingEvent input(kind, static_cast<QInputEvent *>(event)->timestamp(), synthesized);
    // A box opened while it is handled runs its own loop: the events in it are handled inside this one.
    TimingEvent *const outer = std::exchange(m_inputEvent, &input);
    if (event->type() == QEvent::KeyPress) {
        // Key preview: the form sees the press before the focused control.
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        QWidget *focused = focusWidget();
        // Enter on a focused push button is that button's click and never reaches the dispatch.
        const bool buttonTakesIt = enter && qobject_cast<QPushButton *>(focused) && focused->isVisible();
        std::uint16_t key = virtualKeyFromQt(ke->key());
        if (!buttonTakesIt && key != 0)
            FormKeyDown(this, key, shiftStateFromQt(ke->modifiers()), ke->isAutoRepeat());
    }
    static_cast<QObject *>(watched)->event(event);
    m_inputEvent = outer;
    return true;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!m_closed)
        FormClose();
    event->accept();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The two panels that fill the client area follow the window's size; all else stays in place.
    paInstr->setGeometry(rect());
    PaPassword->setGeometry(rect());
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt's active window, which a popup of our own (the window menu) leaves as it is and a window of
    // our own (the About box) or of another program takes.
    if (event->type() == QEvent::ActivationChange && !m_closed)
        m_session.windowActivation(isActiveWindow());
}
