/*
 * Rethrows the current exception to sort it by type; without one, throw terminates the program.
 */
#include "platform/Exception.h"

#include <exception>

std::string CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}
