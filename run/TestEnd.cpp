/*
 * Ends the test: completes the last answer and time, shows the closing screen, then scores the run
 * and writes the last record lines and the table row. The order matters, because scoring reads the
 * answers and times completed first.
 */
#include "app/UnitOC.h"

#include "content/Content.h"
#include "platform/Desktop.h"
#include "platform/Vcl.h"
#include "run/MemoMessage.h"
#include "run/core/RecordLines.h"
#include "run/core/Scoring.h"
#include "run/core/ScreenTexts.h"

#include <QComboBox>
#include <QTextEdit>

void TForm1::endTest()
{
    // The last digit may still be held down: the answer is what the field shows.
    storeCurrentAnswer();
    // The last stretch and the test's duration come from one reading.
    Run.LastReading = clock().mark("test end");
    TaskRecord &current = Run.TaskRecords[Run.CurrentField];
    // Readings are in milliseconds: a stretch begun at 61000 and ended at 69250 adds 8.25 s to the
    // current task.
    current.TimeSec += static_cast<double>(Run.LastReading - Run.TaskTimerMark) / 1000.0;
    const double T = static_cast<double>(Run.LastReading - Run.TestStartMark) / 1000.0;

    desktop().PlaySoundA("ID_Finish", nullptr, platform::SND_RESOURCE | platform::SND_ASYNC);
    MovePointerTo(0, 0);
    Tag = Stage::Finished;
    const QDateTime endTime = clock().now();
    ResultsMemo->Add(recordLineR6(endTime.time(), regional()));

    paInstr->setVisible(true);
    paTask->setVisible(false);
    paAnswer->setVisible(false);
    MovePointerTo(0, 0);
    showMemoMessage(mInstruction, closingLines(), 24, platform::clBlue);

    const Scores scores = ScoreTest(Run.TaskRecords, TaskKeys[Run.ContentSet], GaugesPerTask, T);
    const QString variant = cbVariant->itemText(cbVariant->currentIndex());
    for (const QString &line : recordLinesR7toR17(variant, scores, Run.TaskRecords, TaskKeys[Run.ContentSet],
                                                  GaugesPerTask, regional()))
        ResultsMemo->Add(line);
    // Takes the same endTime as R6, so the row and the record agree on when the test ended.
    writeSessionRow(scores, endTime);
    tellRecordFailure(false);
}
