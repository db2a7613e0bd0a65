// The session's PDF protocol read back as a psychologist's tools read it: its text by pdftotext, its
// fonts by pdffonts, its picture by pdftoppm against the golden image in docs/protocol/.

#include "protocol/ProtocolPage.h"
#include "content/Content.h"
#include "protocol/SessionProtocol.h"
#include "run/RecordLines.h"
#include "tools/RecordReader.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#ifndef ZORD_OC_SOURCE_DIR
#error "the golden image is found through ZORD_OC_SOURCE_DIR"
#endif

namespace {

// Builds two finished runs with known times and answers, turns them into protocols and PDFs, and
// examines the PDFs with outside command-line tools. One path goes from a run's facts, task
// records and scores straight to the protocol; the other writes the run as record lines and reads
// those back, so that the two pages can be compared. PdfFile keeps a PDF in a temporary directory
// that lives as long as the object, and the tools work on the file there. Expected values stand in
// the tests as literals, so a change in scoring or rounding shows up as well as a change of
// layout.
struct TestRun
{
    // Tasks count from 1, hence six elements for five tasks; the runs below leave element 0 at its
    // default.
    std::array<TaskRecord, 6> records {};
    // Picks the answer keys for scoring. The facts carry a content set of their own, which the two
    // must agree on.
    std::uint8_t contentSet = 0;
    double T = 0;
    SessionFacts facts;
};

// The worked example: subject 105, variant A on content set 0, no loss of focus.
TestRun workedExample()
{
    TestRun run;
    // Each time is divided by its task's gauges, 3, 3, 4, 4 and 4, giving 8.152, 11.290, 7.823,
    // 7.404 and 8.376 s. Their mean is the 8,609 the page must show, and their deviation, taken
    // over 5 and not 4, is the 1,380.
    const double times[] = { 24.456, 33.871, 31.290, 29.614, 33.502 };
    // Four answers equal their keys; -18 misses its key of -20, so the count of correct ones is 4
    // of 5.
    const float answers[] = { -5, 34, 8, -18, 12 };
    for (int t = 1; t <= 5; ++t)
        run.records[std::size_t(t)] = { times[t - 1], answers[t - 1] };
    // The page shows this as 153, but the productivity comes from the unrounded value: 2000 · 16 /
    // 152.743 = 209,50, where 153 would give 209,15.
    run.T = 152.743;
    run.facts.recordFile = QStringLiteral("/records/oc-20040514-101502.txt");
    run.facts.programVersion = QStringLiteral("3.3.0");
    run.facts.code = QStringLiteral("105");
    run.facts.name = QStringLiteral("Обследуемый А.Б.");
    run.facts.variant = QStringLiteral("Вариант A");
    run.facts.registrationTime = QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2, 500));
    run.facts.studySeconds = 192.25;
    run.facts.testEndTime = QDateTime(QDate(2004, 5, 14), QTime(10, 20, 47, 250));
    return run;
}

// Variant B on its set 2, task 2 left unanswered, one loss of focus; times on the record's halves
// (12.125 s shows 12,13) and one that milliseconds would round the other way (15.1249 s shows 15,12;
// its 15.125 would show 15,13).
TestRun unansweredWithALoss()
{
    TestRun run;
    run.contentSet = 2;
    const double times[] = { 12.125, 24.4549, 30.0, 18.5, 15.1249 };
    // Task 4's 15.5 against a key of 15 must count as wrong, so near misses are not rounded into
    // hits. With task 2 unanswered, 3 of 5 are correct.
    const float answers[] = { 20, NoAnswer, -3, 15.5f, -7 };
    for (int t = 1; t <= 5; ++t)
        run.records[std::size_t(t)] = { times[t - 1], answers[t - 1] };
    // On the half: the page must show 101 s, as the 59.5 s of study below must show 60.
    run.T = 100.5;
    run.facts.recordFile = QStringLiteral("/records/oc-20270102-235930.txt");
    run.facts.programVersion = QStringLiteral("3.3.0");
    // Set beside run.contentSet above: that one chooses the keys, this one travels with the facts
    // into the protocol.
    run.facts.contentSet = 2;
    run.facts.code = QStringLiteral("0107");
    run.facts.name = QStringLiteral("Петрова Е.Ё.");
    run.facts.variant = QStringLiteral("Вариант B");
    run.facts.registrationTime = QDateTime(QDate(2027, 1, 2), QTime(23, 59, 30));
    run.facts.studySeconds = 59.5;
    // Past midnight, so the end falls on the day after the registration and the page has to give
    // its date too.
    run.facts.testEndTime = QDateTime(QDate(2027, 1, 3), QTime(0, 3, 40));
    run.facts.focusLosses = 1;
    run.facts.focusLostMs = 2500;
    return run;
}

// Scores through the program's own ScoreTest, so that the direct protocol and the record lines of
// one run rest on the same figures.
Scores scoresOf(const TestRun &run)
{
    return ScoreTest(run.records, TaskKeys[run.contentSet], GaugesPerTask, run.T);
}

// Takes the run by value because the station is written into its facts; the caller's run stays as
// it was.
SessionProtocol protocolOf(TestRun run, const QString &station = QStringLiteral("lab-1"))
{
    run.facts.station = station;
    return protocolOfRun(run.facts, scoresOf(run), run.records, TaskKeys[run.contentSet], GaugesPerTask);
}

// The run's record, as the program writes it under Russian settings.
QStringList recordOf(const TestRun &run)
{
    const RegionalSettings russian;
    // Four lines here, then one for R5, one for R6 and eleven for R7 to R17: 17 in all, in the
    // order in which the cut-short test counts them.
    QStringList lines = recordLinesR1toR4(run.facts.code, run.facts.name, run.facts.registrationTime,
                                          run.facts.variant, russian);
    lines << recordLineR5(run.facts.studySeconds, russian)
          << recordLineR6(run.facts.testEndTime.time(), russian)
          << recordLinesR7toR17(run.facts.variant, scoresOf(run), run.records, TaskKeys[run.contentSet],
                                GaugesPerTask, russian);
    return lines;
}

SessionProtocol protocolOfRecord(const QStringList &lines, const QString &file)
{
    // Every line gets its line feed, the last one too, so a record cut after a whole line still
    // ends in a complete line.
    const RecordFileReading reading
        = readRecordFile((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), file);
    // The message is read only when the check fails, which is when there is a refusal to take it
    // from.
    EXPECT_FALSE(reading.refusal) << reading.refusal->message.toStdString();
    EXPECT_EQ(reading.rows.size(), 1u);
    // The checks above do not leave the function, so an empty reading needs a value to return: a
    // default protocol instead of a front() on no rows.
    return reading.rows.empty() ? SessionProtocol() : protocolOfRow(reading.rows.front());
}

// A tool's standard output for the PDF in a file of its own.
class PdfFile
{
public:
    explicit PdfFile(const QByteArray &pdf)
    {
        QFile f(m_dir.filePath(QStringLiteral("protocol.pdf")));
        // False for an empty PDF, a failed open or a short write; output() reports it. The file
        // closes as the constructor ends, which flushes it before a tool reads it.
        m_written = !pdf.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(pdf) == pdf.size();
    }
    QString path() const { return m_dir.filePath(QStringLiteral("protocol.pdf")); }
    QString dir() const { return m_dir.path(); }

    // Runs the tool to its end and returns its standard output. A failed check is recorded without
    // stopping the test, so the caller still gets whatever was printed, possibly nothing.
    QString output(const QString &tool, QStringList args) const
    {
        EXPECT_TRUE(m_written);
        QProcess p;
        p.start(tool, args);
        EXPECT_TRUE(p.waitForFinished(60000)) << tool.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << tool.toStdString() << ": " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Its text line by line, blanks run together, empty lines left out.
    QStringList text() const
    {
        QStringList lines;
        // -layout keeps what stands side by side on one text line, so a table row can be expected
        // as a single string; the last "-" sends the text to standard output.
        const QString all
            = output(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), path(), QStringLiteral("-") });
        for (QString line : all.split(QLatin1Char('\n'))) {
            // Also strips the form feed that pdftotext puts after a page, which would otherwise
            // count as a line.
            line = line.simplified();
            if (!line.isEmpty())
                lines << line;
        }
        return lines;
    }

private:
    QTemporaryDir m_dir;
    bool m_written = false;
};

QStringList textOf(const SessionProtocol &protocol)
{
    // The temporary PdfFile lives to the end of this expression, so its directory is still there
    // while pdftotext runs.
    return PdfFile(protocolPdf(protocol)).text();
}

// Each wanted line must equal a whole line of the page; a part of one is not enough. Order and
// additional lines are not checked.
void expectLines(const QStringList &seen, const QStringList &wanted)
{
    for (const QString &line : wanted)
        EXPECT_TRUE(seen.contains(line)) << "no line \"" << line.toStdString() << "\" in:\n"
                                         << seen.join(QLatin1Char('\n')).toStdString();
}

TEST(ProtocolPage, TheWorkedExampleReadsBackAsText)
{
    // Rows of the task table read: task, answer, key, verdict, time, gauges, time per gauge. For
    // task 1 that is 24.456 / 3 = 8.152, shown as 8,15.
    expectLines(textOf(protocolOf(workedExample())),
                {
                    QStringLiteral("Протокол обследования"),
                    QStringLiteral("Тест \"Devazezavez irar\" (оперативный счёт) из батареи ЗОРД"),
                    QStringLiteral("Код: 105 Вариант: Вариант A"),
                    QStringLiteral("Фамилия И.О.: Обследуемый А.Б. Набор заданий: 0"),
                    QStringLiteral("Регистрация: 14.05.2004 10:15:02 Станция: lab-1"),
                    QStringLiteral("Окончание теста: 10:20:47 Версия программы: 3.3.0"),
                    QStringLiteral("N+ Число верных ответов 4 из 5"),
                    QStringLiteral("T Время выполнения теста 153 сек"),
                    QStringLiteral("P Продуктивность, 2000 · (N+)² / T 209,50"),
                    QStringLiteral("Tcp Среднее время на один прибор 8,609 сек"),
                    QStringLiteral("SD Стандартное отклонение времени на прибор 1,380 сек"),
                    QStringLiteral("V Коэффициент вариации времени на прибор, 100 · SD / Tcp 16 %"),
                    QStringLiteral("Время изучения инструкции 192 сек"),
                    QStringLiteral("1 -5 -5 верно 24,46 3 8,15"),
                    QStringLiteral("2 34 34 верно 33,87 3 11,29"),
                    QStringLiteral("3 8 8 верно 31,29 4 7,82"),
                    QStringLiteral("4 -18 -20 неверно 29,61 4 7,40"),
                    QStringLiteral("5 12 12 верно 33,50 4 8,38"),
                    QStringLiteral("Tcp = 8,609 сек"),
                    QStringLiteral("Не было: окно теста не теряло фокус во время теста."),
                    QStringLiteral("Психолог Дата"),
                    QStringLiteral("(подпись) (фамилия, инициалы)"),
                    QStringLiteral("Запись результатов: oc-20040514-101502.txt"),
                });
}

TEST(ProtocolPage, AnUnansweredTaskAndALossOfFocusAreSaidInWords)
{
    const QStringList text = textOf(protocolOf(unansweredWithALoss()));
    // Halves go up here as well: task 4 took 18.5 / 4 = 4.625 s per gauge, shown as 4,63. Task 2's
    // 24.4549 s stays at 24,45, where rounding to milliseconds first would give 24,46.
    expectLines(text,
                {
                    QStringLiteral("Код: 0107 Вариант: Вариант B"),
                    QStringLiteral("Регистрация: 02.01.2027 23:59:30 Станция: lab-1"),
                    // On the next day: the date is said.
                    QStringLiteral("Окончание теста: 03.01.2027 00:03:40 Версия программы: 3.3.0"),
                    QStringLiteral("N+ Число верных ответов 3 из 5"),
                    QStringLiteral("T Время выполнения теста 101 сек"),
                    QStringLiteral("Время изучения инструкции 60 сек"),
                    QStringLiteral("1 20 20 верно 12,13 3 4,04"),
                    QStringLiteral("2 нет ответа -1 неверно 24,45 3 8,15"),
                    QStringLiteral("4 15,5 15 неверно 18,50 4 4,63"),
                });
    // A long sentence may wrap on the page, so the lines are joined before it is looked for.
    const QString all = text.join(QLatin1Char(' '));
    EXPECT_TRUE(all.contains(QStringLiteral("Окно теста теряло фокус во время теста 1 раз, всего 2,5 сек.")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Сеанс не завершён"))) << all.toStdString();
}

// The program's protocol and the one zord-oc-records makes of the record say the same, but for what
// only the program knows.
TEST(ProtocolPage, ARecordReadBackGivesTheProgramsPage)
{
    for (const TestRun &run : { workedExample(), unansweredWithALoss() }) {
        // The record holds neither station, program version nor focus losses. The protocol made
        // directly from the run must lose them too, or the texts would differ there.
        SessionProtocol program = protocolOf(run, QString());
        program.programVersion.clear();
        // Reset to no value instead of 0, since 0 would make the page state that the focus was not
        // lost.
        program.focusLosses.reset();
        program.focusLostSec.reset();
        // Compares the whole text, line by line and in order. The record gets the run's own file
        // name because the page prints it.
        EXPECT_EQ(textOf(protocolOfRecord(recordOf(run), run.facts.recordFile)), textOf(program))
            << run.facts.code.toStdString();
    }
}

TEST(ProtocolPage, ARecordCutShortSaysWhereTheSessionStopped)
{
    const QStringList record = recordOf(workedExample());
    // The cuts fall after R4, after R5 and after R14; each leaves the session at another point and
    // calls for its own sentence.
    const struct
    {
        qsizetype lines;
        QString says;
    } cases[] = {
        { 4,
          QStringLiteral("Сеанс прерван до начала теста (на инструкции, примере или перед стартом теста): "
                         "ответов и показателей нет.") },
        { 5,
          QStringLiteral("Сеанс прерван во время теста: тест начат, но не закончен; ответы не сохранены, "
                         "показатели не вычислены.") },
        { 14,
          QStringLiteral("Запись результатов оборвана после окончания теста: недостающие значения "
                         "отмечены знаком «—».") },
    };
    for (const auto &c : cases) {
        const QStringList text
            = textOf(protocolOfRecord(record.first(c.lines), QStringLiteral("/r/oc-20040514-101502.txt")));
        const QString all = text.join(QLatin1Char(' '));
        EXPECT_TRUE(all.contains(QStringLiteral("Сеанс не завершён. ") + c.says))
            << c.lines << ": " << all.toStdString();
        // Known fields stay; what the record never reached is a dash, never a made-up value.
        EXPECT_TRUE(text.contains(QStringLiteral("Код: 105 Вариант: Вариант A"))) << c.lines;
        // Fourteen lines reach far enough for all of task 1's values; with four or five, the row
        // has its number and six dashes.
        EXPECT_TRUE(text.contains(c.lines >= 14 ? QStringLiteral("1 -5 -5 верно 24,46 3 8,15")
                                                : QStringLiteral("1 — — — — — —")))
            << c.lines << ": " << all.toStdString();
        // Task 5 is a row of dashes in all three cases, as even R14 comes before its values are
        // complete.
        EXPECT_TRUE(text.contains(QStringLiteral("5 — — — — — —"))) << c.lines;
        // Checks both ways: the count of correct answers must be a dash with 4 or 5 lines and must
        // not be one with 14.
        EXPECT_EQ(all.contains(QStringLiteral("N+ Число верных ответов —")), c.lines < 7) << c.lines;
    }
}

TEST(ProtocolPage, IsOneA4PageWithItsFontsEmbedded)
{
    const PdfFile pdf(protocolPdf(protocolOf(unansweredWithALoss())));
    const QString info = pdf.output(QStringLiteral("pdfinfo"), { pdf.path() });
    // The line feed after the 1 matters: without it, 12 pages would match as well.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();

    const QStringList fonts
        = pdf.output(QStringLiteral("pdffonts"), { pdf.path() }).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Stops here if fonts are lacking; otherwise the loop below could run over no lines and pass
    // without checking anything.
    ASSERT_GE(fonts.size(), 4)
        << fonts.join(QLatin1Char('\n')).toStdString(); // a header of two lines, two faces
    for (const QString &line : fonts.mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Guards the access counted from the end below.
        ASSERT_GE(columns.size(), 7) << line.toStdString();
        EXPECT_TRUE(columns.front().startsWith(QLatin1String("LiberationSans"))) << line.toStdString();
        // Counted from the right because a font type such as "CID TrueType" takes two columns. The
        // last five are emb, sub, uni and the two numbers of the object ID, so the fifth from the
        // end tells whether the font is embedded.
        EXPECT_EQ(columns.at(columns.size() - 5), QLatin1String("yes"))
            << "not embedded: " << line.toStdString();
    }
}

// The page at 100 dpi, as pdftoppm shows it.
QImage pictureOf(const SessionProtocol &protocol)
{
    // Kept in a named object because the picture is written into its directory and loaded from
    // there afterwards.
    const PdfFile pdf(protocolPdf(protocol));
    // -singlefile makes pdftoppm write page.png, with no page number in the name.
    pdf.output(QStringLiteral("pdftoppm"),
               { QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), pdf.path(),
                 QDir(pdf.dir()).filePath(QStringLiteral("page")) });
    // One pixel format for every picture, so comparisons do not depend on how the PNG was stored.
    // If the file is missing the image is null, which callers must check.
    return QImage(QDir(pdf.dir()).filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
}

// The program's application font asks for whole-pixel hinting, that of zord-oc-records for none:
// the page is the same.
TEST(ProtocolPage, DoesNotMoveWithTheApplicationsFont)
{
    const QImage program = pictureOf(protocolOf(workedExample()));
    const QFont font = QGuiApplication::font();
    QGuiApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
    const QImage plain = pictureOf(protocolOf(workedExample()));
    // Restored before the checks: a failing ASSERT leaves the test at once, and later tests would
    // run with the changed font.
    QGuiApplication::setFont(font);
    // Two null images compare equal, so without this a failed rendering on both sides would pass.
    ASSERT_FALSE(program.isNull());
    // Exact to the pixel, unlike the golden comparison: both pictures come from the same tools on
    // the same machine.
    EXPECT_TRUE(program == plain);
}

// The page as a printer would show it, within what antialiasing varies by: a moved line, a lost bar
// or a changed digit is far more. ZORD_OC_RENEW_SCREEN_IMAGES=1 renews it (scripts/renew-screen-images).
TEST(ProtocolPage, ThePictureIsTheGoldenOne)
{
    const QString golden = QStringLiteral(ZORD_OC_SOURCE_DIR "/docs/protocol/worked-example.png");
    const QImage seen = pictureOf(protocolOf(workedExample()));
    // Comes before the renewal, so a failed rendering cannot replace the golden image.
    ASSERT_FALSE(seen.isNull());
    if (qEnvironmentVariableIntValue("ZORD_OC_RENEW_SCREEN_IMAGES") == 1) {
        ASSERT_TRUE(seen.save(golden)) << golden.toStdString();
        // A renewing run compares nothing; it passes once the image is saved.
        return;
    }
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << "no golden image " << golden.toStdString();
    // The loop reads both images at the same coordinates, so a different size has to stop the test
    // here.
    ASSERT_EQ(seen.size(), expected.size());
    // A channel may differ by 40 and still count as equal; 41 marks the pixel as differing.
    constexpr int Levels = 40; // per channel
    int differing = 0;
    QImage diff(seen.size(), QImage::Format_RGB32);
    // A new QImage has undefined contents; white makes the red pixels set below stand out.
    diff.fill(Qt::white);
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) {
            const QRgb a = seen.pixel(x, y), b = expected.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > Levels || std::abs(qGreen(a) - qGreen(b)) > Levels
                || std::abs(qBlue(a) - qBlue(b)) > Levels) {
                ++differing;
                diff.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    // Up to four differing pixels pass; the fifth fails the test.
    if (differing > 4) {
        // In the system's temporary directory and not the PDF's own, which is deleted with its
        // object, so the pictures can be looked at after the run. The names are fixed: a later
        // failure overwrites them.
        const QString base = QDir::temp().filePath(QStringLiteral("zord-oc-protocol"));
        seen.save(base + QStringLiteral("-seen.png"));
        diff.save(base + QStringLiteral("-diff.png"));
        ADD_FAILURE() << differing << " pixels differ; seen and differences in " << base.toStdString()
                      << "-{seen,diff}.png";
    }
}

} // namespace
