// The forms' fonts: the system's configuration from the start (Qt reads it once, so every screen draws
// its texts alike from the first to the last), in which a typed name in a script the Liberation faces
// lack is drawn in another face; and the rendering the forms pin for themselves. ctest also runs these
// under tests/ui/other-font-rules.conf, whose rendering rules differ from Debian's.

#include "FormFixture.h"

#include <QImage>
#include <QLineEdit>
#include <QStyleHints>

namespace {

// Georgian: none of the Liberation faces has it, DejaVu Sans does.
const QString georgianName = QStringLiteral("ნინო");

class Fonts : public FormFixture
{
protected:
    void SetUp() override
    {
        // A caret that does not blink: grabs taken more than half a second apart (a loaded machine, a
        // sanitizer's build) would otherwise differ by the caret alone.
        m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        FormFixture::SetUp();
    }
    void TearDown() override
    {
        FormFixture::TearDown();
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
    }

    QLineEdit *nameField() { return control<QLineEdit>(form, QStringLiteral("EditPassword")); }

    static QImage grabbed(QWidget *w)
    {
        QApplication::processEvents();
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

private:
    int m_flashTime = 0;
};

} // namespace

TEST_F(Fonts, ANameInAScriptTheLiberationFacesLackIsDrawnInAnotherFace)
{
    openRegistration();
    key(Qt::Key_Tab);
    type(georgianName);
    ASSERT_EQ(nameField()->text(), georgianName);
    EXPECT_TRUE(QFontMetrics(nameField()->font()).inFontUcs4(georgianName.at(0).unicode()));
    const QImage georgian = grabbed(nameField());
    // Characters no face has are drawn as the same boxes whatever they are.
    nameField()->setText(QString(4, QChar(0xE000)));
    EXPECT_NE(grabbed(nameField()), georgian);
}

TEST_F(Fonts, TextHasNoColouredEdgesWhateverTheDesktopAsks)
{
    openRegistration();
    key(Qt::Key_Tab);
    type(QStringLiteral("Обследуемый А.Б. Smith"));
    const QImage field = grabbed(nameField());
    // Inside the frame, which the style colours when the field has the focus.
    const QRect inside = field.rect().adjusted(4, 4, -4, -4);
    int grey = 0, coloured = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = field.pixelColor(x, y);
            (c.red() == c.green() && c.green() == c.blue() ? grey : coloured)++;
        }
    EXPECT_EQ(coloured, 0) << grey << " grey pixels";
}
