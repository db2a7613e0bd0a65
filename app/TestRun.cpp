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

void TForm1::bbTrialClick()
{
    const SessionView view = m_session.trial();
    if (view.screen == SessionView::Screen::Example)
        showWorkedExample(view);
    else if (view.screen == SessionView::Screen::Test)
        showTest(view);
}

void TForm1::bbFinishClick()
{
    const SessionView view = m_session.finish(answersShown());
    if (view.screen == SessionView::Screen::FamiliarisationEnd) {
        showFamiliarisationEnd();
    } else if (view.screen == SessionView::Screen::Closing) {
        desktop().keepAwake(m_session.keepsScreenAwake());
        writeSessionRow();
        tellRecordFailure(false);
    }
}

void TForm1::showWorkedExample(const SessionView &view)
{
    for (int t = 1; t <= TaskCount; ++t)
        AnswerFields[t]->setValue(TaskKeys[0][t]);
    GaugeImages[1]->setParent(paTask);
    GaugeImages[1]->move(0, 0);
    GaugeImages[1]->show();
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
    bbFinish->setEnabled(view.finishEnabled.value_or(bbFinish->isEnabled()));
    bbEnter->setEnabled(true);
    MovePointerTo(0, 0);
    for (std::uint8_t n = 1; n <= GaugeCount; ++n)
        DrawGauge(n);
    for (std::uint8_t t = 1; t <= TaskCount; ++t)
        DrawAlgorithm(t);
    focusIfShown(AnswerFields[view.focusField]);
}

void TForm1::showFamiliarisationEnd()
{
    paInstr->setVisible(true);
    paTask->setVisible(false);
    for (int t = 1; t <= TaskCount; ++t)
        TaskBoxes[t]->setVisible(false);
    bbFinish->setVisible(false);
    bbEnter->setVisible(false);
    bbTrial->setText(QStringLiteral("F1-Тест"));
    bbTrial->setVisible(true);
    MovePointerTo(0, 0);
    showMemoMessage(mInstruction, familiarisationFinishedLines(), 22, platform::clRed);
    // The focus was in an answer field that is now hidden; keep it where F1 can do no harm.
    paAnswer->setFocus(Qt::OtherFocusReason);
}

void TForm1::showTest(const SessionView &view)
{
    bbTrial->setVisible(false);
    paInstr->setVisible(false);
    paTask->setVisible(true);
    MovePointerTo(0, 0);
    bbFinish->setVisible(true);
    bbFinish->setEnabled(view.finishEnabled.value_or(bbFinish->isEnabled()));
    bbEnter->setEnabled(true);
    bbEnter->setVisible(true);
    for (int t = 1; t <= TaskCount; ++t)
        TaskBoxes[t]->setVisible(true);
    for (std::uint8_t n = 1; n <= GaugeCount; ++n)
        DrawGauge(n);
    for (std::uint8_t t = 1; t <= TaskCount; ++t)
        DrawAlgorithm(t);
    for (int t = 1; t <= TaskCount; ++t)
        AnswerFields[t]->setText(QString());
    focusIfShown(AnswerFields[view.focusField]);
}
