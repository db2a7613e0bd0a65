// TForm1: the answer fields (CurrencyEdit1KeyUp, bbEnterClick, ceESum1Click) and what they show.
#include "app/UnitOC.h"

#include "content/Content.h"
#include "widgets/CurrencyEdit.h"

#include <QGroupBox>

#include <algorithm>

using namespace platform;

// Each branch hands the session a fresh snapshot from answersShown(), so it sees the fields as
// they stand after the key. Right with Alt held goes to answerTyped like an ordinary key, while
// Left moves whatever the modifiers.
void TForm1::CurrencyEdit1KeyUp(TCurrencyEdit * /*Sender*/, std::uint16_t &Key, TShiftState Shift)
{
    bool moved = false;
    if (Key == VK_RIGHT && !(Shift & ssAlt))
        moved = m_session.move(TestSession::Move::Right, answersShown(), m_inputEvent);
    else if (Key == VK_LEFT)
        moved = m_session.move(TestSession::Move::Left, answersShown(), m_inputEvent);
    else
        m_session.answerTyped(answersShown());
    // An arrow the run took is handled; the field does nothing more with it.
    if (moved)
        Key = 0;
}

void TForm1::bbEnterClick()
{
    m_session.move(TestSession::Move::Enter, answersShown(), m_inputEvent);
}

void TForm1::ceESum1Click(TCurrencyEdit *Sender)
{
    // Only the low byte of Tag is passed on, so a Tag of 3 names field 3.
    m_session.clickInto(static_cast<std::uint8_t>(Sender->Tag & 0xFF), answersShown(), m_inputEvent);
    // With the old answer selected, the next typed digit replaces it.
    Sender->SelectAll();
}

// Reads fields 1 to TaskCount; a task without a field keeps its default entry. The second member
// tells a blank from a typed zero: an empty text or "-" gives true, "0" gives false.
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
