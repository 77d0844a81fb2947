// What the experiment and its workers say to each other under fuzzing: one input is a line, decoded
// as a worker's answer, as a request and as a plan. Decoding may refuse it, but must not crash or
// hang, and what it takes must be what it would write again: a message that goes out and comes back
// is the same message.

#include "runner/experiment/WorkerMessages.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Encoded, decoded and encoded again, the same line; what was decoded is encoded as line.
template <class Decoded>
void ExpectSameAgain(const std::string& line, std::string (*encode)(const Decoded&),
                     std::optional<Decoded> (*decode)(const std::string&))
{
    const std::optional<Decoded> again = decode(line);
    if (!again || encode(*again) != line)
        __builtin_trap();
}

std::optional<WorkerPlan> PlanOrNone(const std::string& line)
{
    try {
        return DecodeWorkerPlan(line);
    } catch (const WorkerMessageError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (const std::optional<WorkerAnswer> answer = DecodeWorkerAnswer(input)) {
        for (const InsertRecord& record : answer->Records)
            if (record.Client < 1 || record.Index < 0 || record.UnitRows < 0)
                __builtin_trap();
        ExpectSameAgain<WorkerAnswer>(EncodeWorkerAnswer(*answer), EncodeWorkerAnswer, DecodeWorkerAnswer);
    }
    if (const std::optional<WorkerRequest> request = DecodeWorkerRequest(input))
        ExpectSameAgain<WorkerRequest>(EncodeWorkerRequest(*request), EncodeWorkerRequest,
                                       DecodeWorkerRequest);
    if (const std::optional<WorkerPlan> plan = PlanOrNone(input))
        ExpectSameAgain<WorkerPlan>(EncodeWorkerPlan(*plan), EncodeWorkerPlan, PlanOrNone);
    return 0;
}
