#include "app/UnitOC.h"

#include "content/Content.h"
#include "widgets/CurrencyEdit.h"

#include <QGroupBox>

#include <algorithm>

using namespace platform;

void TForm1::CurrencyEdit1KeyUp(TCurrencyEdit * /*Sender*/, std::uint16_t &Key, TShiftState Shift)
{
    SessionView view;
    if (Key == VK_RIGHT && !(Shift & ssAlt))
        view = m_session.move(TestSession::Move::Right, answersShown());
    else if (Key == VK_LEFT)
        view = m_session.move(TestSession::Move::Left, answersShown());
    else
        view = m_session.answerTyped(answersShown());
    // An arrow the run took is handled; the field does nothing more with it.
    if (view.focusField)
        Key = 0;
    applyAnswerView(view);
}

void TForm1::bbEnterClick()
{
    applyAnswerView(m_session.move(TestSession::Move::Enter, answersShown()));
}

void TForm1::ceESum1Click(TCurrencyEdit *Sender)
{
    const SessionView view
        = m_session.clickInto(static_cast<std::uint8_t>(Sender->Tag & 0xFF), answersShown());
    applyAnswerView(view);
    AnswerFields[m_session.run().CurrentField]->SelectAll();
}

AnswersShown TForm1::answersShown() const
{
    AnswersShown shown;
    for (int t = 1; t <= TaskCount; ++t) {
        if (AnswerFields[t]) {
            const QString text = AnswerFields[t]->Text();
            shown[t] = { AnswerFields[t]->Value(),
                         std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }) };
        }
    }
    return shown;
}

void TForm1::applyAnswerView(const SessionView &view)
{
    if (view.finishEnabled)
        bbFinish->setEnabled(*view.finishEnabled);
    if (view.focusField)
        focusIfShown(AnswerFields[view.focusField]);
}
