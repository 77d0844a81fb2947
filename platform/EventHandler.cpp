/*
 * Catches whatever body throws and fetches its text while still inside the catch block.
 */
#include "platform/EventHandler.h"

#include "platform/Exception.h"
#include "platform/MessageBox.h"

void RunEventHandler(const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        ShowErrorMessage(CurrentExceptionText());
    }
}
