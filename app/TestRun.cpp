// TForm1: bbTrialClick and bbFinishClick, and the screens of the run from the worked example to the
// closing screen.
#include "app/UnitOC.h"

#include "app/MemoMessage.h"
#include "content/Content.h"
#include "desktop/Desktop.h"
#include "run/ScreenTexts.h"
#include "widgets/CurrencyEdit.h"
#include "widgets/Image.h"
#include "widgets/Vcl.h"

#include <QGroupBox>
#include <QTextEdit>
#include <QTimer>

void TForm1::bbTrialClick()
{
    m_session.trial(m_inputEvent);
}

void TForm1::bbFinishClick()
{
    // Taken before the step, so that the protocol and the delivery start only on the click that
    // brings the session to Finished, and not again on a later one.
    const bool ended = m_session.stage() == Stage::Finished;
    m_session.finish(answersShown(), m_inputEvent);
    if (!ended && m_session.stage() == Stage::Finished) {
        // After the closing screen's paint, which is already on its way.
        m_protocolDue = true;
        QTimer::singleShot(0, this, &TForm1::writeProtocol);
        QTimer::singleShot(0, this, [this] { deliverToShare(DeliveryFor::TestEnd); });
    }
}

void TForm1::showWorkedExample()
{
    // The example is shown already solved, with the answer keys of content set 0 in the fields.
    for (int t = 1; t <= TaskCount; ++t)
        AnswerFields[t]->setValue(TaskKeys[0][t]);
    // Undoes the loan made in BuildTaskScreen. setParent hides the image, so the show below is
    // needed even though it was visible before.
    GaugeImages[1]->setParent(paTask);
    GaugeImages[1]->move(0, 0);
    GaugeImages[1]->show();
    // Must leave paInstr before that panel is hidden below, or the answer fields would vanish with
    // it. The position is now relative to the form.
    paAnswer->setParent(this);
    paAnswer->move(0, 460);
    paAnswer->show();
    paInstr->setVisible(false);
    bbTrial->setVisible(false);
    paTask->raise();
    TaskBoxes[1]->setTitle(QStringLiteral("Задача 1-я"));
    for (int t = 2; t <= TaskCount; ++t)
        TaskBoxes[t]->setVisible(true);
    SampleGaugeBox->setVisible(false);
    bbEnter->setEnabled(true);
    for (std::uint8_t n = 1; n <= GaugeCount; ++n)
        DrawGauge(n);
    for (std::uint8_t t = 1; t <= TaskCount; ++t)
        DrawAlgorithm(t);
}

void TForm1::showFamiliarisationEnd()
{
    paInstr->setVisible(true);
    paTask->setVisible(false);
    // Hides the boxes but not paAnswer itself, which takes the focus at the end of this method.
    for (int t = 1; t <= TaskCount; ++t)
        TaskBoxes[t]->setVisible(false);
    bbFinish->setVisible(false);
    bbEnter->setVisible(false);
    // The same button that led to the example now leads on to the test; its click still goes
    // through bbTrialClick to the session.
    bbTrial->setText(QStringLiteral("F1-Тест"));
    bbTrial->setVisible(true);
    showMemoMessage(mInstruction, familiarisationFinishedLines(), 22, platform::clRed);
    // The focus was in an answer field that is now hidden; keep it where F1 can do no harm.
    paAnswer->setFocus(Qt::OtherFocusReason);
}

void TForm1::showTest()
{
    bbTrial->setVisible(false);
    paInstr->setVisible(false);
    paTask->setVisible(true);
    bbFinish->setVisible(true);
    bbEnter->setEnabled(true);
    bbEnter->setVisible(true);
    for (int t = 1; t <= TaskCount; ++t)
        TaskBoxes[t]->setVisible(true);
    for (std::uint8_t n = 1; n <= GaugeCount; ++n)
        DrawGauge(n);
    for (std::uint8_t t = 1; t <= TaskCount; ++t)
        DrawAlgorithm(t);
    // Clears what the fields still hold from the example, so that the subject starts with empty
    // answers.
    for (int t = 1; t <= TaskCount; ++t)
        AnswerFields[t]->setText(QString());
}

// paAnswer needs hiding on its own: since showWorkedExample it is a child of the form, so hiding
// paTask does not cover it.
void TForm1::showClosingPanels()
{
    paInstr->setVisible(true);
    paTask->setVisible(false);
    paAnswer->setVisible(false);
}

void TForm1::showClosingMessage()
{
    showMemoMessage(mInstruction, closingLines(), 24, platform::clBlue);
}
