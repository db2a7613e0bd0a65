#include "app/MemoMessage.h"

#include "widgets/Vcl.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

void showMemoMessage(QTextEdit *memo, const QStringList &lines, int points, const QColor &colour)
{
    memo->setUpdatesEnabled(false);
    memo->clear();
    QFont f = memo->font();
    f.setPixelSize(platform::pixelsForPoints(points));
    f.setBold(true);
    memo->setFont(f);
    QPalette pal = memo->palette();
    pal.setColor(QPalette::Text, colour);
    memo->setPalette(pal);
    // The message lines are far wider than the memo at this size; wrapped at words they stay
    // readable and centred instead of running off its right edge.
    memo->setLineWrapMode(QTextEdit::WidgetWidth);
    memo->setWordWrapMode(QTextOption::WordWrap);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor c(memo->document());
    c.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.mergeBlockFormat(centred);
    memo->setUpdatesEnabled(true);
}
