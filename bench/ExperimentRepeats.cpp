/*
 * Runs the runner program as a child process again and again with the same experiment, and counts
 * how often the interval of the reported ratio contains 1. Each repeat waits for the child, reads
 * its JSON report and passes the interval to the callback before the next begins. A repeat that
 * fails throws, and the counts gathered so far are lost with it.
 */
#include "bench/ExperimentRepeats.h"

#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <stdexcept>

RepeatsResult RepeatExperiment(const std::vector<std::string>& vary, int repeats, int blocks, int blockRows,
                               const std::function<void(int repeat, double low, double high)>& progress)
{
    // One folder serves all repeats, so each one names the same report file and the same cells
    // directory.
    const TempDir folder;
    RepeatsResult result;
    for (int repeat = 1; repeat <= repeats; ++repeat) {
        const std::string json = folder.File("experiment.json");
        QStringList arguments;
        for (const std::string& dimension : vary)
            arguments << "--vary" << QString::fromStdString(dimension);
        arguments << "--blocks" << QString::number(blocks) << "--block-rows" << QString::number(blockRows)
                  << "--dir" << QString::fromStdString(folder.File("cells")) << "--json"
                  << QString::fromStdString(json);
        QProcess runner;
        // The cells are embedded databases of the runner's own making, which need only a user's name.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Replaces an inherited value, in the child's environment only.
        environment.insert("ISC_USER", "SYSDBA");
        runner.setProcessEnvironment(environment);
        runner.start(BLOB_INSERT_BENCH_PROGRAM, arguments);
        // Waits at most 600000 ms, ten minutes. The wait also fails when the program could not be
        // started; a crash or a nonzero exit code is caught by the other two tests.
        if (!runner.waitForFinished(600000) || runner.exitStatus() != QProcess::NormalExit ||
            runner.exitCode() != 0)
            throw std::runtime_error("blob-insert-bench " + arguments.join(' ').toStdString() +
                                     " failed: " + runner.readAllStandardError().toStdString());
        QFile file(QString::fromStdString(json));
        file.open(QIODevice::ReadOnly);
        const QJsonArray cells = QJsonDocument::fromJson(file.readAll()).object()["cells"].toArray();
        // Only the second cell's ratio is used. Missing parts of the report become empty values in
        // Qt's JSON classes, so they end in the exception below rather than as an interval of
        // zeros.
        const QJsonObject ratio = cells.at(1).toObject()["ratio_to_baseline"].toObject();
        if (!ratio["low"].isDouble())
            throw std::runtime_error("blob-insert-bench " + arguments.join(' ').toStdString() +
                                     " gave no interval");
        const double low = ratio["low"].toDouble();
        const double high = ratio["high"].toDouble();
        ++result.Repeats;
        // Both ends count as inside: 0.98 to 1.03 and 1.00 to 1.05 hold 1, while 1.01 to 1.04 does
        // not.
        result.HoldingOne += low <= 1.0 && 1.0 <= high ? 1 : 0;
        progress(repeat, low, high);
    }
    return result;
}
