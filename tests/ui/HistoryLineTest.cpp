/*
 * Tests the label that tells, during registration, what earlier sessions the typed code has. The
 * fixture writes a small sessions table, or takes a path set beforehand, and hands the form a
 * reader for it before the form is made. A signal spy on that reader lets each test wait until
 * reading has ended, so that a hidden label is a result and not just a table still being read.
 */
#include "FormFixture.h"

#include "run/SessionRow.h"
#include "storage/SubjectHistoryReader.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// A form whose sessions table holds an earlier session of code 105 (variant B), or is `table` as given.
class HistoryLine : public FormFixture
{
protected:
    void prepare(FormEnvironment &env) override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = tablePath.isEmpty() ? dir.filePath(QStringLiteral("sessions.csv")) : tablePath;
        if (tablePath.isEmpty()) {
            QString table = sessionTableHeader();
            // Two sessions of the same code, the older first: variant A in 2003, then B in 2004.
            // They give the expected text its count of 2 and its last date, 2004-03-02 shown as
            // 02.03.2004.
            for (const auto &[variant, registered] : { std::pair { "Вариант A", "2003-11-20 14:00:00" },
                                                       std::pair { "Вариант B", "2004-03-02 09:00:00" } }) {
                SessionRow earlier;
                earlier.complete = QStringLiteral("1");
                earlier.code = QStringLiteral("105");
                earlier.name = QStringLiteral("Обследуемый А.Б.");
                earlier.variant = QString::fromUtf8(variant);
                earlier.registrationTime = QString::fromLatin1(registered);
                earlier.endedAt = QString::fromLatin1(EndedAt::Closing);
                table += sessionTableLine(earlier);
            }
            // The file is closed at the end of this block, which flushes the table to disk before
            // the reader is made.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(table.toUtf8());
        }
        reader = std::make_unique<platform::SubjectHistoryReader>(QByteArrayList { QFile::encodeName(path) });
        // Attached before the form receives the reader, so a signal sent while the form is being
        // created is counted as well.
        spy = std::make_unique<QSignalSpy>(reader.get(), &platform::SubjectHistoryReader::read);
        env.subjectHistory = reader.get();
    }

    void TearDown() override
    {
        // The form goes first because it was given a plain pointer to the reader, which must
        // outlive it.
        FormFixture::TearDown();
        spy.reset();
        reader.reset();
    }

    QLabel *line() const { return control<QLabel>(form, QStringLiteral("lbHistory")); }

    QTemporaryDir dir;
    QString tablePath;
    std::unique_ptr<platform::SubjectHistoryReader> reader;
    std::unique_ptr<QSignalSpy> spy;
};

// The expected texts are built by joining: the two warnings start with their own line break and,
// when both apply, the given variant comes before the name. The space before B is a non-breaking
// one here, unlike in the table.
const QString last = QStringLiteral("Обследований: 2, последнее 02.03.2004, Вариант\u00A0B.");
const QString given = QStringLiteral("\nВыбранный вариант уже давался.");
const QString otherName = QStringLiteral("\nФамилия И.О. отличается от прежней.");

TEST_F(HistoryLine, AKnownCodeShowsItsLastSessionAndTurnsRedForAGivenVariantOrAnotherName)
{
    openRegistration();
    ASSERT_NE(line(), nullptr);
    type(QStringLiteral("10"));
    QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, 30000);
    // The table has been read by now, so the line is hidden because no session has the code 10;
    // the 5 typed next completes 105.
    EXPECT_FALSE(line()->isVisible());
    type(QStringLiteral("5"));
    ASSERT_TRUE(line()->isVisible());

    auto *variants = control<QComboBox>(form, QStringLiteral("cbVariant"));
    auto *name = control<QLineEdit>(form, QStringLiteral("EditPassword"));
    const struct
    {
        // Relative moves: 0, 1, 1, 0, 0, -1 from index 0 select A, B, C, C, C and B again.
        int downs; // from the variant before
        const char *name;
        QString text;
        QColor colour;
    } steps[] = {
        { 0, "", last + given, platform::clRed }, // A, the one before last
        { 1, "", last + given, platform::clRed }, // B, the last
        { 1, "", last, platform::clWindowText }, // C, never given
        { 0, "Обследуемый", last, platform::clWindowText }, // the name on file, half typed
        { 0, "Обследуемый В.", last + otherName, platform::clRed },
        { -1, "Обследуемый В.", last + given + otherName, platform::clRed },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        for (int i = 0; i < std::abs(step.downs); ++i)
            QTest::keyClick(variants, step.downs > 0 ? Qt::Key_Down : Qt::Key_Up);
        // Retyped only when the name changes. The click moves the focus to the name field, as
        // type() sends its keys through the window to whichever control has the focus.
        // "Обследуемый" begins the stored name and raises no warning, while "Обследуемый В."
        // departs from it at the initial.
        if (name->text() != QString::fromUtf8(step.name)) {
            name->clear();
            QTest::mouseClick(name, Qt::LeftButton);
            type(QString::fromUtf8(step.name));
        }
        EXPECT_EQ(line()->text(), step.text);
        EXPECT_EQ(line()->palette().color(QPalette::WindowText), step.colour);
    }
    // The longest line still fits its place, clear of the code box and of the layout line under it.
    EXPECT_LE(line()->heightForWidth(line()->width()), line()->height());
    EXPECT_FALSE(
        line()->geometry().intersects(control<QLabel>(form, QStringLiteral("lbLayout"))->geometry()));
    EXPECT_FALSE(
        line()->geometry().intersects(control<QWidget>(form, QStringLiteral("GroupBoxUser"))->geometry()));

    // It only informs: the registration completes as ever, and the line goes with the panel.
    key(Qt::Key_Return);
    // Both warnings still stand from the last step, yet Enter completes the registration, with
    // variant B as that step left it.
    ASSERT_EQ(form->session().stage(), Stage::InstructionToTest);
    EXPECT_FALSE(line()->isVisible());
    EXPECT_EQ(form->session().record()->Lines().value(3), QStringLiteral("Вариант B"));
    EXPECT_TRUE(desktop.messages.isEmpty());
}

// A table that cannot be read is no error here: no line, no box.
class UnreadableHistory : public HistoryLine
{
protected:
    // Set in the constructor, which runs before SetUp, so prepare() finds the path and writes no
    // table of its own.
    UnreadableHistory() { tablePath = QStringLiteral("/nonexistent/zord-oc/sessions.csv"); }
};

TEST_F(UnreadableHistory, GivesNoLineAndNoBox)
{
    openRegistration();
    // The signal is expected for a failed read too; waiting for it keeps the checks below from
    // passing merely because they ran too early.
    QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, 30000);
    type(QStringLiteral("105"));
    EXPECT_FALSE(line()->isVisible());
    EXPECT_TRUE(desktop.messages.isEmpty());
}

} // namespace
