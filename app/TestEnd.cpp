#include "app/UnitOC.h"

#include "app/MemoMessage.h"
#include "content/Content.h"
#include "platform/desktop/Desktop.h"
#include "platform/widgets/Vcl.h"
#include "run/ScreenTexts.h"

#include <QComboBox>
#include <QTextEdit>

void TForm1::endTest()
{
    applyAnswerView(m_session.endTest(answersShown()));
    desktop().PlaySoundA("ID_Finish", nullptr, platform::SND_RESOURCE | platform::SND_ASYNC);
    MovePointerTo(0, 0);
    m_session.recordTestEndTime();

    paInstr->setVisible(true);
    paTask->setVisible(false);
    paAnswer->setVisible(false);
    MovePointerTo(0, 0);
    showMemoMessage(mInstruction, closingLines(), 24, platform::clBlue);

    m_session.recordScores(cbVariant->itemText(cbVariant->currentIndex()));
    writeSessionRow(m_session.scores());
    tellRecordFailure(false);
}
