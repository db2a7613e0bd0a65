#pragma once
// Everything a step of the run does outside the core, called by the step at the point the run sets, as
// it asks the clock for the time: the screen, the answer fields, the pointer, the screen saver, the
// sounds, the sessions table and the psychologist. The main form carries the calls out; tests give one
// that writes a journal.

#include <cstdint>

struct SessionRow;

// The screens of the run, in the order they come.
enum class RunScreen : std::uint8_t {
    SubjectData, // the registration boxes, for the subject's code, name and variant
    Instruction, // registration complete: the task screen under the instruction
    Example, // the worked example on the task screen
    FamiliarisationEnd, // the instruction panel with the familiarisation-end message
    Test, // the task screen, fields emptied
    ClosingPanels, // the test has ended: the closing panels in place of the task screen
    ClosingMessage, // and then their message
};

enum class RunSound : std::uint8_t { Start, Finish };

class RunPort
{
public:
    virtual ~RunPort() = default;
    // Puts `screen` on view, its gauges and diagrams drawn from content set `contentSet`.
    virtual void show(RunScreen screen, std::uint8_t contentSet) = 0;
    // Answer field `field` (1..5) takes the focus.
    virtual void focusField(std::uint8_t field) = 0;
    // "F1 - Закончить" may end the test, or not.
    virtual void enableFinish(bool enabled) = 0;
    // The pointer out of the subject's way, at (x, y) of the screen.
    virtual void parkPointer(std::uint16_t x, std::uint16_t y) = 0;
    // While on, the screen neither blanks nor locks for want of input.
    virtual void keepScreenAwake(bool on) = 0;
    // Starts the sound and returns at once.
    virtual void playSound(RunSound sound) = 0;
    // The session's row, for the sessions table.
    virtual void appendSessionRow(const SessionRow &row) = 0;
    // Where the record file missed lines: the whole record written elsewhere and the psychologist told,
    // once; `atOnce` at the close, otherwise once the step is over.
    virtual void tellRecordFailure(bool atOnce) = 0;
};
