// What a worker says to its experiment under fuzzing: one input is a line, decoded as the experiment
// decodes a worker's. Decoding may refuse it, but must not crash or hang, and what it takes must be
// what it would write again: records that go out and come back are the same records.

#include "runner/experiment/WorkerMessages.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string RecordsLine(const WorkerAnswer& answer)
{
    const QJsonObject message{{"records", RecordsJson(answer.Records)},
                              {"cell", static_cast<qint64>(answer.Cell)},
                              {"client", static_cast<qint64>(answer.Client)}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<WorkerAnswer> answer =
        DecodeWorkerAnswer(std::string(reinterpret_cast<const char*>(data), size));
    if (!answer || answer->What != WorkerAnswer::Kind::Records)
        return 0;
    for (const InsertRecord& record : answer->Records)
        if (record.Client < 1 || record.Index < 0 || record.UnitRows < 0)
            __builtin_trap();
    const std::string line = RecordsLine(*answer);
    const std::optional<WorkerAnswer> again = DecodeWorkerAnswer(line);
    if (!again || RecordsLine(*again) != line)
        __builtin_trap();
    return 0;
}
