#pragma once
// Points descriptor 1 at a temporary file for the scope; Finish puts the
// console back and returns what arrived (later calls return the same text).
// One capture at a time, on the test's thread.
#include <string>

class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string Finish();

private:
    int m_File = -1;
    int m_Saved = -1;
    std::string m_Text;
};
