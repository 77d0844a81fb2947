#pragma once

#include <functional>
#include <string>

// The application object's services that the program uses on top of QApplication.
namespace Application {

// The program's title: the program file's name without its folder, cut at its first ".", with every
// character after the first in lower case.
std::string Title();

// Delivers every window message that is waiting, then returns.
void ProcessMessages();

// Asks the application to end: the main message loop ends once control is back in it. Message boxes
// shown from then on return at once.
void Terminate();
bool Terminated();

// Withdraws a termination request, so that tests can go on after one.
void ClearTerminateForTesting();

// Runs hook at the start of every ProcessMessages, so that a test can act as a user between two
// steps of a run; an empty function removes it.
void SetProcessMessagesHookForTesting(std::function<void()> hook);

}  // namespace Application
