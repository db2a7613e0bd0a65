// TForm1: the task screen's controls (BuildTaskScreen) and its pictures (DrawGauge, DrawAlgorithm).
#include "app/UnitOC.h"

#include "desktop/Desktop.h"
#include "drawing/AlgorithmDrawing.h"
#include "drawing/GaugeDrawing.h"
#include "widgets/CurrencyEdit.h"
#include "widgets/FormStyle.h"
#include "widgets/Image.h"
#include "widgets/Vcl.h"

#include <QGroupBox>

using namespace platform;

namespace {

// The colour and font go onto the box itself. The palette is a copy, so it has to be set back
// after WindowText is changed, or the caption would keep its default colour.
QGroupBox *makeCaptionedBox(QWidget *parent, const QString &name, const QString &caption)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(name);
    box->setStyle(formStyle());
    box->setFont(vclFont(QStringLiteral("Courier New"), 14, true));
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, clMaroon);
    box->setPalette(pal);
    box->setTitle(caption);
    // The parent's colour shows through.
    box->setAutoFillBackground(false);
    return box;
}

// Moves a control to another parent, as a parent change does on the original platform: it keeps its
// place and its visibility.
void reparent(QWidget *w, QWidget *parent)
{
    // Read before setParent, which hides the widget. isHidden reports only an explicit hide, so a
    // control that is off view merely because its parent is hidden still counts as shown and is
    // shown again.
    const bool shown = !w->isHidden();
    w->setParent(parent);
    if (shown)
        w->show();
}

} // namespace

// n indexes GaugeImages from 1, and BuildTaskScreen must have run, since the entries are null
// until then. The background colour comes from paTask even while gauge 1 sits in SampleGaugeBox.
void TForm1::DrawGauge(std::uint8_t n)
{
    drawing::drawGauge(GaugeImages[n]->Canvas(), m_shownContentSet, n,
                       paTask->palette().color(paTask->backgroundRole()));
}

void TForm1::DrawAlgorithm(std::uint8_t t)
{
    drawing::drawAlgorithm(AlgorithmImages[t]->Canvas(), m_shownContentSet, t);
}

void TForm1::BuildTaskScreen()
{
    // While the instruction is on view the answer panel lives inside it; showWorkedExample later
    // makes it a child of the form again.
    reparent(paAnswer, paInstr);

    for (int g = 1; g <= 9; ++g) {
        auto *image = new TImage(paTask);
        image->setObjectName(QStringLiteral("GaugeImage%1").arg(g));
        GaugeImages[g] = image;
        image->resize(drawing::GaugeWidth, drawing::GaugeHeight);
        // Three gauges to a row, filled left to right: g = 5 gives column 1 and row 1, so the
        // image goes to (208, 168).
        image->move(208 * ((g - 1) % 3), 168 * ((g - 1) / 3));
        image->show();
    }

    SampleGaugeBox
        = makeCaptionedBox(paAnswer, QStringLiteral("SampleGaugeBox"), QStringLiteral("Приборная шкала"));
    // Spans x 450 to 640, the same ground as task boxes 3 and 4, which stay hidden until
    // showWorkedExample swaps them for this box.
    SampleGaugeBox->setGeometry(450, 64, 190, 217);
    SampleGaugeBox->show();

    // The sample is gauge 1 itself, not a copy. It is lent to this box until showWorkedExample
    // puts it back at the top left of paTask.
    reparent(GaugeImages[1], SampleGaugeBox);
    GaugeImages[1]->move(10, 40);

    DrawGauge(1);

    for (int t = 1; t <= 5; ++t) {
        QGroupBox *box = makeCaptionedBox(paAnswer, QStringLiteral("TaskBox%1").arg(t),
                                          QStringLiteral("Задача %1-я").arg(t));
        TaskBoxes[t] = box;
        // At most one box is on view at this point: the first, for content set 0, under a caption
        // that showWorkedExample replaces with the task's number.
        if (m_shownContentSet == 0 && t == 1) {
            box->show();
            box->setTitle(QStringLiteral("Алгоритм"));
        } else {
            box->hide();
        }
        // Boxes are 137 wide at a step of 152, leaving gaps of 15: t = 1 starts at x = 138 and t =
        // 5 at 746.
        box->setGeometry(138 + 152 * (t - 1), 64, 137, 217);

        auto *image = new TImage(box);
        image->setObjectName(QStringLiteral("AlgorithmImage%1").arg(t));
        AlgorithmImages[t] = image;
        image->setGeometry(20, 32, drawing::AlgorithmWidth, drawing::AlgorithmHeight);
        image->show();

        auto *field = new TCurrencyEdit(box);
        field->setObjectName(QStringLiteral("AnswerField%1").arg(t));
        AnswerFields[t] = field;
        field->setFont(vclFont(QStringLiteral("Arial"), 30));
        field->setGeometry(16, 140, 97, 53);
        field->setAlignment(Qt::AlignCenter);
        // The five fields share the handlers connected below, and Tag carries the field's number
        // on the control they receive as Sender.
        field->Tag = t;
        field->setDecimalSeparator(regional().DecimalSeparator);
        field->setSeparatorKeys(desktop().separatorKeys());
        field->setDisplayFormat(QStringLiteral("###.#"));
        field->setZeroEmpty(true);
        // A colour of its own: white whatever the box shows.
        QPalette pal = field->palette();
        pal.setColor(QPalette::Base, clWhite);
        field->setPalette(pal);
        connect(field, &TCurrencyEdit::OnClick, this, &TForm1::ceESum1Click);
        connect(field, &TCurrencyEdit::OnKeyUp, this, &TForm1::CurrencyEdit1KeyUp);
        connect(field, &TCurrencyEdit::OnBeep, this, [this] { desktop().beep(); });
        field->show();

        AnswerFields[1]->setValue(-15);
    }

    // Only the first diagram is painted now, like the first gauge above; showWorkedExample paints
    // the full set.
    DrawAlgorithm(1);
}
