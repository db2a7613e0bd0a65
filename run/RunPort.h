#pragma once
// What the run asks of the screen and the desktop at the test end, at the points the run sets, as it
// asks the clock for the time. The main form gives it; tests give one that writes a journal.

#include <cstdint>

class RunPort
{
public:
    virtual ~RunPort() = default;
    // Starts the end sound and returns at once.
    virtual void playEndSound() = 0;
    virtual void movePointer(std::uint16_t x, std::uint16_t y) = 0;
    // The closing screen: first its panels in place of the task screen, then its message.
    virtual void showClosingPanels() = 0;
    virtual void showClosingMessage() = 0;
};
