#pragma once

#include "platform/Exception.h"

// A command line that cannot be run; the message says what is wrong with it.
class OptionsError : public Exception {
public:
    using Exception::Exception;
};
