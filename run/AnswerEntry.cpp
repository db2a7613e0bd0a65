#include "app/UnitOC.h"

#include "platform/CurrencyEdit.h"

#include <QGroupBox>

using namespace platform;

void TForm1::CurrencyEdit1KeyUp(TCurrencyEdit * /*Sender*/, std::uint16_t &Key, TShiftState Shift)
{
    // After the test end no key acts.
    if (Tag != Stage::InstructionToTest)
        return;
    const bool inTest = bbTrial->Tag == TestPhase::Test;
    // Before the example only field 1 is on view: the arrows have nowhere to go.
    const bool canMove = bbTrial->Tag == TestPhase::Example || inTest;
    if (Key == VK_RIGHT && !(Shift & ssAlt)) {
        Key = 0;
        if (!canMove)
            return;
        if (inTest)
            leaveCurrentField();
        Run.CurrentField = Run.CurrentField >= 5 ? 1 : Run.CurrentField + 1;
        focusIfShown(AnswerFields[Run.CurrentField]);
    } else if (Key == VK_LEFT) {
        Key = 0;
        if (!canMove)
            return;
        if (inTest)
            leaveCurrentField();
        Run.CurrentField = Run.CurrentField <= 1 ? 5 : Run.CurrentField - 1;
        focusIfShown(AnswerFields[Run.CurrentField]);
    } else if (inTest) {
        storeCurrentAnswer();
    }
}

void TForm1::storeCurrentAnswer()
{
    TCurrencyEdit *field = AnswerFields[Run.CurrentField];
    Run.TaskRecords[field->Tag].Answer = static_cast<float>(field->Value());
    bbFinish->setEnabled(AllAnswersGiven());
}

void TForm1::leaveCurrentField()
{
    // A fast typist's last digit may come up only after the key that moves on went down: what the
    // field shows when it is left is its answer, whatever key comes up later.
    storeCurrentAnswer();
    ChargeTaskTime(Run, clock());
}

void TForm1::bbEnterClick()
{
    if (!SampleGaugeBox || SampleGaugeBox->isVisible() || Run.CurrentField < 1 || Run.CurrentField > 5)
        return;
    if (bbTrial->Tag == TestPhase::Test)
        leaveCurrentField();
    if (AnswerFields[Run.CurrentField]->Tag == 5) {
        focusIfShown(AnswerFields[1]);
        Run.CurrentField = 1;
    } else {
        Run.CurrentField = Run.CurrentField + 1;
        focusIfShown(AnswerFields[Run.CurrentField]);
    }
}

void TForm1::ceESum1Click(TCurrencyEdit *Sender)
{
    const bool inTest = bbTrial->Tag == TestPhase::Test;
    // The field being left keeps what it shows.
    if (inTest)
        storeCurrentAnswer();
    Run.CurrentField = static_cast<std::uint8_t>(Sender->Tag & 0xFF);
    AnswerFields[Run.CurrentField]->SelectAll();
    if (inTest)
        Run.TaskTimerMark = clock().mark("click into a field: stretch restarts uncharged");
}

bool TForm1::AllAnswersGiven() const
{
    bool result = true;
    for (int t = 1; t <= 5; ++t) {
        if (AnswerFields[t]->Value() == 0)
            result = false;
        else if (AnswerFields[t]->Text().isEmpty())
            result = false;
    }
    return result;
}
