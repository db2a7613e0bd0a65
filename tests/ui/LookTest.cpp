// The forms' own look: group boxes with the caption on the frame line and the parent's colour inside,
// the variant list's 20-pixel rows, and an instruction memo that keeps the focus on Tab.

#include "FormFixture.h"

#include "widgets/FormStyle.h"
#include "widgets/Vcl.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace {

using platform::FormStyle;

class Look : public FormFixture
{
};

QColor pixel(const QImage &image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

// Every group box on the screen where it shows: the frame line runs through the middle of the
// caption, the caption stands on it from the left, the inside is the parent's colour and the children
// keep their designed places.
TEST_F(Look, GroupBoxesHaveTheCaptionOnTheFrameLineAndTheParentsColourInside)
{
    std::vector<QGroupBox *> boxes;
    openRegistration();
    boxes = { control<QGroupBox>(form, QStringLiteral("gbVariant")),
              control<QGroupBox>(form, QStringLiteral("GroupBoxUser")),
              control<QGroupBox>(form, QStringLiteral("GroupBoxPasswrd")) };
    auto check = [](QGroupBox *box) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_TRUE(box->isVisible());
        ASSERT_FALSE(box->title().isEmpty());
        const QImage image = box->grab().toImage();
        const QFontMetrics fm(box->font());
        const int line = fm.height() / 2;
        const QColor parent = box->parentWidget()->palette().color(QPalette::Window);
        EXPECT_EQ(parent, platform::clBtnFace);
        // Right of the caption the top line is the frame; so are the left, right and bottom edges.
        const int right = box->width() - 6;
        EXPECT_EQ(pixel(image, right, line), QColor(160, 160, 160));
        EXPECT_EQ(pixel(image, right, line + 1), QColor(255, 255, 255));
        EXPECT_EQ(pixel(image, 0, box->height() / 2), QColor(160, 160, 160));
        EXPECT_EQ(pixel(image, box->width() / 2, box->height() - 2), QColor(160, 160, 160));
        // Above the line and inside the frame: the parent's colour, nowhere a shade of its own.
        EXPECT_EQ(pixel(image, right, line - 2), parent);
        EXPECT_EQ(pixel(image, box->width() - 4, box->height() - 5), parent);
        EXPECT_EQ(pixel(image, 4, fm.height() + 4), parent);
        // The caption interrupts the line just before its first letter, and its letters reach above
        // and below the line.
        EXPECT_EQ(pixel(image, FormStyle::CaptionLeft - 1, line), parent);
        const QColor caption = box->palette().color(QPalette::WindowText);
        bool above = false, below = false;
        const int captionRight = FormStyle::CaptionLeft + fm.horizontalAdvance(box->title());
        for (int x = FormStyle::CaptionLeft; x < captionRight; ++x)
            for (int y = 0; y < fm.height(); ++y)
                if (pixel(image, x, y) == caption)
                    (y < line ? above : below) = true;
        EXPECT_TRUE(above && below);
        for (QObject *child : box->children()) {
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->isHidden()) {
                EXPECT_TRUE(QRect(QPoint(0, 0), box->size()).contains(w->geometry()))
                    << w->objectName().toStdString();
            }
        }
    };
    for (QGroupBox *box : boxes)
        check(box);
    EXPECT_EQ(control<QLineEdit>(form, QStringLiteral("EditUser"))->geometry(), QRect(16, 28, 305, 28));
    EXPECT_EQ(control<QComboBox>(form, QStringLiteral("cbVariant"))->geometry(), QRect(98, 30, 137, 28));

    type(QStringLiteral("1"));
    key(Qt::Key_Tab);
    type(QStringLiteral("А"));
    key(Qt::Key_Return);
    check(control<QGroupBox>(form, QStringLiteral("gbInstr")));
    check(control<QGroupBox>(form, QStringLiteral("SampleGaugeBox")));
    check(taskBox(form, 1));
    EXPECT_EQ(control<QTextEdit>(form, QStringLiteral("mInstruction"))->geometry(), QRect(6, 24, 1002, 409));
    key(Qt::Key_F1);
    for (int t = 1; t <= 5; ++t)
        check(taskBox(form, t));
}

TEST_F(Look, VariantListRowsAreTwentyPixelsHigh)
{
    openRegistration();
    control<QComboBox>(form, QStringLiteral("cbVariant"))->showPopup();
    QAbstractItemView *view = control<QComboBox>(form, QStringLiteral("cbVariant"))->view();
    ASSERT_TRUE(view->isVisible());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(view->visualRect(view->model()->index(row, 0)).height(), 20) << row;
    control<QComboBox>(form, QStringLiteral("cbVariant"))->hidePopup();
}

TEST_F(Look, InstructionMemoKeepsTheFocusOnTab)
{
    registerSubject(QStringLiteral("1"), QStringLiteral("А"));
    const QString text = control<QTextEdit>(form, QStringLiteral("mInstruction"))->toPlainText();
    QTest::mouseClick(control<QTextEdit>(form, QStringLiteral("mInstruction"))->viewport(), Qt::LeftButton,
                      {}, QPoint(100, 100));
    ASSERT_EQ(QApplication::focusWidget(), control<QTextEdit>(form, QStringLiteral("mInstruction")));
    key(Qt::Key_Tab);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), control<QTextEdit>(form, QStringLiteral("mInstruction")));
    EXPECT_EQ(control<QTextEdit>(form, QStringLiteral("mInstruction"))->toPlainText(), text);
    // F1 still reaches the key dispatch.
    key(Qt::Key_F1);
    EXPECT_EQ(form->session().phase(), TestPhase::Example);
}

// The instruction's last lines lie below the memo's edge: the reading keys scroll to them as the wheel
// does, one step a key whether or not the memo has the focus, and nothing of the run changes.
TEST_F(Look, InstructionScrollsByTheReadingKeys)
{
    registerSubject(QStringLiteral("1"), QStringLiteral("А"));
    auto *memo = control<QTextEdit>(form, QStringLiteral("mInstruction"));
    QScrollBar *bar = memo->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the instruction fits its memo";
    ASSERT_EQ(bar->value(), 0);
    const qsizetype lines = form->session().record()->Lines().size();
    for (const bool memoFocused : { false, true }) {
        SCOPED_TRACE(memoFocused);
        if (memoFocused)
            QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
        ASSERT_EQ(memo->hasFocus(), memoFocused);
        key(Qt::Key_Down);
        EXPECT_EQ(bar->value(), bar->singleStep());
        key(Qt::Key_Up);
        EXPECT_EQ(bar->value(), 0);
        key(Qt::Key_PageDown);
        EXPECT_EQ(bar->value(), std::min(bar->pageStep(), bar->maximum()));
        key(Qt::Key_PageUp);
        EXPECT_EQ(bar->value(), 0);
        key(Qt::Key_End);
        EXPECT_EQ(bar->value(), bar->maximum());
        key(Qt::Key_Home);
        EXPECT_EQ(bar->value(), 0);
    }
    EXPECT_EQ(form->session().stage(), Stage::InstructionToTest);
    EXPECT_EQ(form->session().phase(), TestPhase::Instruction);
    EXPECT_EQ(form->session().record()->Lines().size(), lines);
}

} // namespace
