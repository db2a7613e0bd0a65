// The About box: its controls where they were designed, centred when shown, Enter for OK, Esc inert,
// and the close button hiding it without leading into registration.

#include "FormFixture.h"

#include "widgets/RxLabel.h"
#include "widgets/Vcl.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

// Opens the box through the main form's menu command, on top of what FormFixture sets up; the
// tests then look at the live widgets and at the calls the desktop has gathered.
class AboutBox : public FormFixture
{
protected:
    // ASSERT_TRUE returns from this helper only: a box that never becomes active is a fatal
    // failure, but the test body still runs on.
    void showBox()
    {
        form->WindowMenuCommand(1025);
        // Shown, the box takes the keyboard by itself.
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == about.get(); }));
    }

    // A missing control is reported by name and returned as null, because a function that returns
    // a value cannot use ASSERT_NE. findChild searches below the direct children too, so controls
    // inside Panel2 are found.
    template<typename T> T *boxControl(const char *name) const
    {
        auto *w = about->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // What shows that registration was entered: the boxes revealed, the keyboard switched.
    void expectNoRegistration(const QStringList &callsBefore)
    {
        // Compares the whole list, so one more desktop call of any kind fails; the snapshot has to
        // be taken after showBox, lest calls made while opening count.
        EXPECT_EQ(desktop.calls, callsBefore);
        EXPECT_EQ(form->session().run().RegistrationStep, 0);
        EXPECT_FALSE(control<QGroupBox>(form, QStringLiteral("GroupBoxUser"))->isVisible());
        EXPECT_FALSE(control<QGroupBox>(form, QStringLiteral("gbVariant"))->isVisible());
    }
};

// One row of the expected layout. The geometry is relative to the parent named; a null or empty
// text is not compared.
struct Placed
{
    const char *name;
    const char *parent;
    QRect geometry;
    const char *text;
};

TEST_F(AboutBox, ControlsStandWhereDesignedWithTheirTexts)
{
    showBox();
    EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(about->size(), QSize(298, 225));
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_FALSE(about->isModal());
    EXPECT_FALSE(about->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(about->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(about->font().family(), QStringLiteral("MS Sans Serif"));
    // 8 points at 96 pixels per inch: 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(about->font().pixelSize(), 11);

    // Fixed-size controls: exact bounds.
    const Placed fixed[] = {
        { "OKButton", "AboutBox", QRect(111, 196, 75, 25), "OK" },
        { "Panel2", "AboutBox", QRect(8, 8, 281, 185), "" },
        { "WebLabel", "Panel2", QRect(56, 10, 185, 15), "ZORD-ОС" },
        { "AppIcon", "Panel2", QRect(12, 8, 32, 32), "" },
        { "Bevel1", "Panel2", QRect(5, 120, 271, 2), "" },
        { "Label2", "Panel2", QRect(13, 95, 182, 13), "zord-oc, 2026" },
        { "Label4", "Panel2", QRect(16, 128, 250, 13), "Contact points are: " },
        { "Label5", "Panel2", QRect(16, 147, 250, 13), nullptr },
        { "Label6", "Panel2", QRect(8, 164, 250, 13), nullptr },
    };
    for (const Placed &p : fixed) {
        QWidget *w = boxControl<QWidget>(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(p.parent)) << p.name;
        EXPECT_EQ(w->geometry(), p.geometry) << p.name;
        EXPECT_TRUE(w->isVisible()) << p.name;
        // Whatever is not a QLabel is taken for a QPushButton, so a row that gives a text must
        // name one of these two.
        if (p.text && *p.text) {
            if (auto *l = qobject_cast<QLabel *>(w))
                EXPECT_EQ(l->text(), QString::fromUtf8(p.text)) << p.name;
            else
                EXPECT_EQ(qobject_cast<QPushButton *>(w)->text(), QString::fromUtf8(p.text)) << p.name;
        }
    }

    // Labels that size themselves keep their place and take their text's size, inside the panel.
    const Placed autoSized[] = {
        { "Label1", "Panel2", QRect(13, 76, 62, 13), " Version " ZORD_OC_VERSION },
        { "Label3", "Panel2", QRect(61, 28, 174, 39),
          "Методика диагностики процессов\nвнимания и оперативной памяти\n\"Devazezavez irar\"" },
    };
    for (const Placed &p : autoSized) {
        auto *l = boxControl<QLabel>(p.name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->pos(), p.geometry.topLeft()) << p.name;
        EXPECT_EQ(l->size(), l->sizeHint()) << p.name;
        // The text's size depends on the font found, hence the slack: Label1, designed 62 wide,
        // may be 50 to 74.
        EXPECT_NEAR(l->width(), p.geometry.width(), 12) << p.name;
        EXPECT_NEAR(l->height(), p.geometry.height(), 3) << p.name;
        EXPECT_TRUE(l->parentWidget()->rect().contains(l->geometry())) << p.name;
        EXPECT_EQ(l->text(), QString::fromUtf8(p.text)) << p.name;
    }
    EXPECT_TRUE(boxControl<QLabel>("Label3")->alignment() & Qt::AlignHCenter);

    // Our own lines name the project and its README, nobody else.
    EXPECT_TRUE(boxControl<QLabel>("Label5")->text().contains(QStringLiteral("README")));
    for (const char *name : { "Label2", "Label4", "Label5", "Label6" }) {
        // These labels do not grow with their text, so it must fit the width on one line, even in
        // Label6, which could wrap.
        auto *l = boxControl<QLabel>(name);
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << name;
    }
    for (const char *name : { "Label4", "Label5", "Label6" })
        EXPECT_TRUE(boxControl<QLabel>(name)->alignment() & Qt::AlignHCenter) << name;
    EXPECT_TRUE(boxControl<QLabel>("Label6")->wordWrap());

    auto *web = boxControl<platform::TRxLabel>("WebLabel");
    EXPECT_TRUE(web->font().bold());
    EXPECT_TRUE(web->wordWrap());
    EXPECT_TRUE(web->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(web->shadowColor(), platform::clHighlight);
    EXPECT_EQ(web->shadowOffset(), QPoint(1, 1));
    EXPECT_EQ(web->toolTip(), QStringLiteral("RX Library Web Site"));

    auto *icon = boxControl<QLabel>("AppIcon");
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Click twice here!"));
    EXPECT_EQ(about->windowIcon().availableSizes().value(0), QSize(32, 32));

    auto *ok = boxControl<QPushButton>("OKButton");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(QApplication::focusWidget(), ok);
}

TEST_F(AboutBox, PanelAndRuleAreBevelled)
{
    showBox();
    const QImage panel = boxControl<QWidget>("Panel2")->grab().toImage();
    const QColor shadow(160, 160, 160);
    const QColor light(255, 255, 255);
    // Lowered outside: dark top-left, light bottom-right; raised inside: the other way round.
    EXPECT_EQ(panel.pixelColor(40, 0), shadow);
    EXPECT_EQ(panel.pixelColor(0, 40), shadow);
    // The panel is 281 by 185, so its outer edge is column 280 and row 184; the inner one lies a
    // pixel further in, at 279 and 183.
    EXPECT_EQ(panel.pixelColor(40, 184), light);
    EXPECT_EQ(panel.pixelColor(280, 40), light);
    EXPECT_EQ(panel.pixelColor(40, 1), light);
    EXPECT_EQ(panel.pixelColor(1, 40), light);
    EXPECT_EQ(panel.pixelColor(40, 183), shadow);
    EXPECT_EQ(panel.pixelColor(279, 40), shadow);
    // A point clear of the labels as designed: Label1 ends at column 74, Label3 at row 66, and
    // Label2 starts at row 95.
    EXPECT_EQ(panel.pixelColor(140, 90), platform::clBtnFace);
    // The rule: a dark line over a light one.
    EXPECT_EQ(panel.pixelColor(100, 120), shadow);
    EXPECT_EQ(panel.pixelColor(100, 121), light);
}

// Sorts every pixel of a label drawn on white into text, shadow or background, and checks the
// offset both ways, from text to shadow and back.
TEST(RxLabel, ShadowLiesOnePixelToTheLowerRightInTheHighlightColour)
{
    platform::TRxLabel label(QStringLiteral("ZORD-ОС"));
    QFont f = platform::vclFont(QStringLiteral("MS Sans Serif"), 8, true);
    // Smoothed edges would give blended colours, which match none of the three compared below.
    f.setStyleStrategy(QFont::NoAntialias);
    label.setFont(f);
    label.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label.setGeometry(0, 0, 185, 15);
    QImage img(label.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    // DrawChildren without DrawWindowBackground keeps the white fill as the background.
    label.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);

    const QRgb text = platform::clWindowText.rgb();
    const QRgb shadow = platform::clHighlight.rgb();
    int textPixels = 0;
    int shadowPixels = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (p == text) {
                ++textPixels;
                // Every text pixel casts its shadow down and right, unless text covers it there.
                if (x + 1 < img.width() && y + 1 < img.height()) {
                    const QRgb below = img.pixel(x + 1, y + 1);
                    EXPECT_TRUE(below == text || below == shadow) << x << "," << y;
                }
            } else if (p == shadow) {
                ++shadowPixels;
                // A shadow pixel without text up and left of it would be a stray one, or lie at
                // another offset.
                EXPECT_EQ(img.pixel(x - 1, y - 1), text) << x << "," << y;
            } else {
                EXPECT_EQ(p, QColor(Qt::white).rgb()) << x << "," << y;
            }
        }
    }
    // An empty picture would pass the loop above, so some pixels of both kinds must have been
    // found.
    EXPECT_GT(textPixels, 20);
    EXPECT_GT(shadowPixels, 10);
}

TEST_F(AboutBox, ShownInTheCentreOfTheScreenEachTime)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    showBox();
    // One pixel of slack over both axes together, since an even width such as 298 has its centre
    // between two pixels and QRect rounds it.
    EXPECT_LE((about->frameGeometry().center() - screen.center()).manhattanLength(), 1);
    // Moved away and shown again, it is centred again.
    about->close();
    // Moved to a corner while hidden, so that the box cannot pass by merely staying where it was.
    about->move(0, 0);
    showBox();
    EXPECT_LE((about->frameGeometry().center() - screen.center()).manhattanLength(), 1);
    EXPECT_EQ(about->windowHandle()->transientParent(), form->windowHandle());
}

TEST_F(AboutBox, EnterClicksOk)
{
    showBox();
    int clicks = 0;
    QObject::connect(boxControl<QPushButton>("OKButton"), &QPushButton::clicked, about.get(),
                     [&] { ++clicks; });
    // Sent to the window rather than to the button, so Qt picks the receiver by focus, as it does
    // for a real key.
    QTest::keyClick(about->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(about->isVisible());
    // The keyboard goes back to the main window.
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.get(); }));
}

TEST_F(AboutBox, EnterClicksOkAlsoWhenTheButtonIsNotFocused)
{
    showBox();
    // Without the focus the button no longer gets the key directly, so the box has to turn it into
    // OK. The key is the keypad's Enter, which Qt tells apart from Return.
    boxControl<QWidget>("OKButton")->clearFocus();
    QTest::keyClick(about->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(about->isVisible());
}

TEST_F(AboutBox, EscDoesNothing)
{
    showBox();
    const QStringList before = desktop.calls;
    // A plain QDialog would hide on Esc.
    QTest::keyClick(about->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(about->isVisible());
    expectNoRegistration(before);
}

TEST_F(AboutBox, CloseButtonHidesWithoutRegistrationAndTheMenuShowsItAgain)
{
    showBox();
    const QStringList before = desktop.calls;
    int clicks = 0;
    QObject::connect(boxControl<QPushButton>("OKButton"), &QPushButton::clicked, about.get(),
                     [&] { ++clicks; });
    // close() sends the widget a close event, as the title bar's button does, and returns true
    // when the widget was closed.
    EXPECT_TRUE(about->close());
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(clicks, 0);
    expectNoRegistration(before);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.get(); }));

    // The same box object comes back: closing has hidden it, not deleted it.
    form->WindowMenuCommand(1025);
    EXPECT_TRUE(about->isVisible());
}

} // namespace
