#pragma once

#include "platform/Exception.h"

// A command line that cannot be run; the message says what is wrong with it.
class RunnerOptionsError : public Exception {
public:
    using Exception::Exception;
};
