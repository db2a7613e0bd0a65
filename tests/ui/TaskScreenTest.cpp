/*
 * Checks the screen with the gauges and the five tasks in two ways: built directly on a fresh
 * form, and reached by key presses through a whole run. The direct tests pin down parents,
 * geometry, fonts and which pictures exist before anything more is drawn. Pictures are compared
 * with reference drawings made for a content set and an index, so a picture from the wrong set
 * fails. The parameterized test at the end goes from registration to the finished record, and ties
 * the set on view to the keys used for scoring.
 */
#include "DrawnPictures.h"
#include "FormFixture.h"

#include "content/Content.h"
#include "drawing/AlgorithmDrawing.h"
#include "drawing/GaugeDrawing.h"
#include "widgets/Canvas.h"
#include "widgets/CurrencyEdit.h"
#include "widgets/Image.h"
#include "widgets/Vcl.h"

#include <QGroupBox>

using namespace platform;

namespace {

class TaskScreen : public FormFixture
{
protected:
    // The base set-up comes first because the form is used right after it. Pending events are then
    // processed, so the tests look at a settled screen.
    void SetUp() override
    {
        FormFixture::SetUp();
        form->BuildTaskScreen();
        QApplication::processEvents();
    }
};

// Shared by the sample box and the task boxes. The expected pixel size comes from the point
// conversion, not from a fixed number, so it follows whatever pixelsForPoints gives for 14.
void expectCaptionFont(const QGroupBox *box)
{
    EXPECT_EQ(box->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(box->font().pixelSize(), pixelsForPoints(14));
    EXPECT_TRUE(box->font().bold());
    EXPECT_EQ(box->palette().color(QPalette::WindowText), clMaroon);
}

} // namespace

TEST_F(TaskScreen, GaugeImagesFillTheTaskPanelGridButTheFirstSitsInTheSampleBox)
{
    EXPECT_EQ(form->session().run().ContentSet, 0);
    // Gauges take grid slots row by row, with slot g - 1 in steps of 208 and 168: gauge 5 is slot
    // 4, column 1, row 1, so it stands at (208, 168). Slot 0 stays empty on the panel.
    for (int g = 1; g <= 9; ++g) {
        TImage *image = gaugeImage(form, g);
        ASSERT_NE(image, nullptr) << g;
        EXPECT_EQ(image, find<TImage>(qPrintable(QStringLiteral("GaugeImage%1").arg(g))));
        EXPECT_EQ(image->size(), QSize(171, 156)) << g;
        // isHidden() tells the widget's own state, not whether it can be seen, so this holds for
        // gauge 1 although the strip above it is hidden.
        EXPECT_FALSE(image->isHidden()) << g;
        if (g == 1) {
            continue;
        }
        EXPECT_EQ(image->parentWidget(), control<QWidget>(form, QStringLiteral("paTask"))) << g;
        EXPECT_EQ(image->pos(), QPoint(208 * ((g - 1) % 3), 168 * ((g - 1) / 3))) << g;
        EXPECT_TRUE(image->picture().isNull()) << "gauge " << g << " is not drawn yet";
    }
    // The grid is one pixel wider and higher than the panel.
    EXPECT_EQ(gaugeImage(form, 9)->geometry().right(), 586);
    // QRect counts the last row inside: 336 + 156 - 1 = 491, while a panel 491 high ends at row
    // 490. The right edge works out the same way: 416 + 171 - 1 = 586.
    EXPECT_EQ(gaugeImage(form, 9)->geometry().bottom(), 491);
    EXPECT_EQ(control<QWidget>(form, QStringLiteral("paTask"))->size(), QSize(586, 491));

    EXPECT_EQ(gaugeImage(form, 1)->parentWidget(),
              control<QGroupBox>(form, QStringLiteral("SampleGaugeBox")));
    EXPECT_EQ(gaugeImage(form, 1)->pos(), QPoint(10, 40));
    EXPECT_EQ(gaugeImage(form, 1)->picture(), drawnGauge(0, 1, clBtnFace));
}

TEST_F(TaskScreen, SampleBoxAndTaskBoxesOnTheAnswerStrip)
{
    EXPECT_EQ(control<QWidget>(form, QStringLiteral("paAnswer"))->parentWidget(),
              control<QWidget>(form, QStringLiteral("paInstr")));
    EXPECT_EQ(control<QWidget>(form, QStringLiteral("paAnswer"))->geometry(), QRect(0, 460, 1020, 281));
    // The move keeps its visibility: off view while the blank panel covers it.
    EXPECT_TRUE(control<QWidget>(form, QStringLiteral("paAnswer"))->isHidden());

    QGroupBox *sample = control<QGroupBox>(form, QStringLiteral("SampleGaugeBox"));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample, find<QGroupBox>("SampleGaugeBox"));
    EXPECT_EQ(sample->parentWidget(), control<QWidget>(form, QStringLiteral("paAnswer")));
    // 64 + 217 = 281, so the box reaches exactly to the bottom of the strip.
    EXPECT_EQ(sample->geometry(), QRect(450, 64, 190, 217));
    EXPECT_EQ(sample->title(), QStringLiteral("Приборная шкала"));
    EXPECT_FALSE(sample->isHidden());
    EXPECT_FALSE(sample->autoFillBackground()) << "the strip's colour shows through";
    expectCaptionFont(sample);

    int visible = 0;
    for (int t = 1; t <= 5; ++t) {
        QGroupBox *box = taskBox(form, t);
        ASSERT_NE(box, nullptr) << t;
        EXPECT_EQ(box, find<QGroupBox>(qPrintable(QStringLiteral("TaskBox%1").arg(t))));
        EXPECT_EQ(box->parentWidget(), control<QWidget>(form, QStringLiteral("paAnswer")));
        // Boxes 137 wide in steps of 152 leave gaps of 15. Box 3 starts at 442 and box 4 at 594,
        // so both reach into the 450 to 639 that the sample box takes.
        EXPECT_EQ(box->geometry(), QRect(138 + 152 * (t - 1), 64, 137, 217)) << t;
        expectCaptionFont(box);
        visible += !box->isHidden();
        EXPECT_EQ(box->title(), t == 1 ? QStringLiteral("Алгоритм") : QStringLiteral("Задача %1-я").arg(t));
    }
    // With the next check this shows that box 1 is the one on view, not merely that some box is.
    EXPECT_EQ(visible, 1);
    EXPECT_FALSE(taskBox(form, 1)->isHidden());
    // Box 3 and the sample box overlap on the strip; they are never shown together.
    EXPECT_TRUE(taskBox(form, 3)->geometry().intersects(sample->geometry()));
    EXPECT_TRUE(taskBox(form, 3)->isHidden());
}

TEST_F(TaskScreen, EachTaskBoxHoldsItsDiagramAndAnswerField)
{
    for (int t = 1; t <= 5; ++t) {
        SCOPED_TRACE(testing::Message() << "task " << t);
        TImage *image = algorithmImage(form, t);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image, find<TImage>(qPrintable(QStringLiteral("AlgorithmImage%1").arg(t))));
        EXPECT_EQ(image->parentWidget(), taskBox(form, t));
        EXPECT_EQ(image->geometry(), QRect(20, 32, 97, 82));
        if (t == 1) {
            EXPECT_EQ(image->picture(), drawnDiagram(0, 1));
        } else {
            EXPECT_TRUE(image->picture().isNull());
        }

        TCurrencyEdit *field = answerField(form, t);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field, find<TCurrencyEdit>(qPrintable(QStringLiteral("AnswerField%1").arg(t))));
        EXPECT_EQ(field->parentWidget(), taskBox(form, t));
        EXPECT_EQ(field->geometry(), QRect(16, 140, 97, 53));
        EXPECT_EQ(field->Tag, t);
        EXPECT_EQ(field->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(field->font().pixelSize(), 40);
        EXPECT_FALSE(field->font().bold());
        // The mask drops the vertical flags, so only the horizontal alignment is compared.
        EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(field->displayFormat(), QStringLiteral("###.#"));
        EXPECT_TRUE(field->zeroEmpty());
        EXPECT_EQ(field->decimalSeparator(), form->regional().DecimalSeparator);
        EXPECT_EQ(field->palette().color(QPalette::Base), clWhite);
        // Only the first field starts with a value. The others hold 0, which zeroEmpty turns into
        // an empty text, so value and shown text are checked separately.
        EXPECT_DOUBLE_EQ(field->Value(), t == 1 ? -15.0 : 0.0);
        EXPECT_EQ(field->shownText(), t == 1 ? QStringLiteral("-15") : QString());
    }
}

// In the example every field is on view: a click makes it the current one (ceESum1Click, by its
// Tag), and a character it refuses beeps through the desktop.
using TaskScreenInRun = FormFixture;
TEST_F(TaskScreenInRun, AnswerFieldsCallTheFormsHandlers)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
    key(Qt::Key_F1);
    // No field is followed by its neighbour in this order, so a handler that merely stepped on by
    // one would fail.
    for (int t : { 3, 1, 5, 2, 4 }) {
        TCurrencyEdit *field = answerField(form, t);
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_EQ(form->session().run().CurrentField, t);
        EXPECT_EQ(QApplication::focusWidget(), field);
        // Cleared after the click, so the list can hold only what the refused character caused.
        desktop.calls.clear();
        type(QStringLiteral("x"));
        EXPECT_EQ(desktop.calls, QStringList { QStringLiteral("beep()") }) << t;
    }
}

TEST_F(TaskScreen, DrawGaugeTakesThePanelsColour)
{
    // The expected pictures use the colour read from the panel itself, also for gauge 1, whose
    // parent is the sample box.
    const QWidget *paTask = control<QWidget>(form, QStringLiteral("paTask"));
    const QColor panel = paTask->palette().color(paTask->backgroundRole());
    EXPECT_EQ(panel, clBtnFace);

    // Gauge 1 in the sample box and gauge 5 on the panel alike.
    form->DrawGauge(1);
    form->DrawGauge(5);
    EXPECT_EQ(gaugeImage(form, 1)->picture(), drawnGauge(0, 1, panel));
    EXPECT_EQ(gaugeImage(form, 5)->picture(), drawnGauge(0, 5, panel));

    // The run's content set (0; every set's diagrams are checked in DrawingTest).
    form->DrawAlgorithm(4);
    EXPECT_EQ(algorithmImage(form, 4)->picture(), drawnDiagram(0, 4));
    // What is drawn shows in the control.
    EXPECT_EQ(algorithmImage(form, 4)->grab().toImage().convertToFormat(QImage::Format_RGB32),
              drawnDiagram(0, 4));
}

namespace {

// Registered with variant A, B or C (or a content set given whatever the variant): the instruction and
// the example show set 0, the test the variant's set, and the test is scored against that set's keys.
struct VariantCase
{
    // Also becomes the last part of the test's name, so it must be unique among the cases and hold
    // only letters, digits and underscores.
    const char *name;
    // Counted from 0 and turned into the record's letter by adding it to 'A'.
    int variant;
    // Empty lets the variant choose the set; a value, 0 included, overrides it.
    std::optional<std::uint8_t> contentSetOption;
    std::uint8_t testSet;
};

// GoogleTest prints a failing parameter through this; without it the message would show raw bytes.
std::ostream &operator<<(std::ostream &os, const VariantCase &c)
{
    return os << c.name;
}

class Variants : public FormFixture, public ::testing::WithParamInterface<VariantCase>
{
protected:
    // The parameter is already available in the constructor, which runs before SetUp, so the
    // option is in place when the form is set up.
    Variants() { contentSet = GetParam().contentSetOption; }

    // The screen name only labels failures, since the same check runs for both the example and the
    // test.
    void expectPictures(int set, const char *screen)
    {
        for (int g = 1; g <= GaugeCount; ++g)
            EXPECT_EQ(gaugeImage(form, g)->picture(), drawnGauge(set, g, clBtnFace))
                << screen << ": gauge " << g << " is not set " << set << "'s";
        for (int t = 1; t <= TaskCount; ++t)
            EXPECT_EQ(algorithmImage(form, t)->picture(), drawnDiagram(set, t))
                << screen << ": diagram " << t << " is not set " << set << "'s";
    }
};

TEST_P(Variants, TheExampleShowsSetZeroAndTheTestTheVariantsSet)
{
    const VariantCase &c = GetParam();
    registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."), c.variant);
    EXPECT_EQ(gaugeImage(form, 1)->picture(), drawnGauge(0, 1, clBtnFace));
    EXPECT_EQ(algorithmImage(form, 1)->picture(), drawnDiagram(0, 1));
    key(Qt::Key_F1);
    expectPictures(0, "example");
    for (int t = 1; t <= TaskCount; ++t)
        EXPECT_EQ(answerField(form, t)->Value(), TaskKeys[0][t]) << t;
    // Two presses lead from the example to the test, and only then is the run's content set
    // expected to be the case's own.
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    EXPECT_EQ(form->session().run().ContentSet, c.testSet);
    expectPictures(c.testSet, "test");

    // The set's own keys are all right.
    for (int t = 1; t <= TaskCount; ++t) {
        // Each key is typed into the current field, and Right then moves on, so the loop relies on
        // the test starting at field 1.
        type(QString::number(TaskKeys[c.testSet][t]));
        key(Qt::Key_Right);
    }
    key(Qt::Key_F1);
    const QStringList lines = form->session().record()->Lines();
    ASSERT_EQ(lines.size(), 17);
    const QString variant = QStringLiteral("Вариант %1").arg(QChar(u'A' + c.variant));
    // The letter follows the variant, not the set: B_on_set_0 still records variant B.
    EXPECT_EQ(lines[3], variant);
    EXPECT_TRUE(lines[6].startsWith(variant + QStringLiteral("  N+ = 5 (из 5)"))) << lines[6].toStdString();
    for (int t = 1; t <= TaskCount; ++t) {
        // The key column of R13 to R17.
        const QStringList columns = lines[11 + t].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Padding is skipped when splitting, so the key is the third of five columns however wide
        // the gaps are. Task 1 is at index 12 and task 5 at 16, the last of the 17 lines.
        ASSERT_EQ(columns.size(), 5) << lines[11 + t].toStdString();
        EXPECT_EQ(columns[2], QString::number(TaskKeys[c.testSet][t])) << lines[11 + t].toStdString();
    }
}

// Without an option the set is the variant plus one, so A gives 1 and C gives 3. The last two
// cases pick a set the variant would not give; set 0 also shows that a zero option is not taken
// for a missing one.
const VariantCase variantCases[] = {
    { "A", 0, std::nullopt, 1 }, { "B", 1, std::nullopt, 2 }, { "C", 2, std::nullopt, 3 },
    { "B_on_set_0", 1, 0, 0 },   { "A_on_set_3", 0, 3, 3 },
};

INSTANTIATE_TEST_SUITE_P(EachVariant, Variants, ::testing::ValuesIn(variantCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
