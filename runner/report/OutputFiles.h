#pragma once

#include "platform/Exception.h"

#include <string>

// The files asked for; an empty name for none.
struct OutputFiles {
    std::string Csv;
    std::string Json;
    std::string Plot;
    std::string IntervalLog;
};

// Outputs that cannot be written as asked; the message says why.
class OutputsError : public Exception {
public:
    using Exception::Exception;
};
