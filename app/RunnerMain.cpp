#include "app/InsertRun.h"
#include "app/RunPlot.h"
#include "app/RunStatistics.h"
#include "app/RunnerFront.h"
#include "app/RunnerOptions.h"
#include "app/RunnerReport.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/ProgramPath.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string ProgramName = "blob-insert-bench";

constexpr int RunFailed = 1;
constexpr int BadCommandLine = 2;

std::atomic<bool> interrupted{false};

// Ctrl+C, or a SIGTERM, asks the run to stop after its current insert, as the window's Stop does; a
// second one ends the program at once. The two signals are blocked in every thread and taken by a
// thread of their own with sigwait, so that they never interrupt a database call: Firebird's client,
// when its own handler sees them, shuts every connection of the process down mid-run. Made first
// thing in main, before any other thread exists, so that every thread inherits the block.
class InterruptWatch {
public:
    InterruptWatch()
    {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        // Never joined: it waits for a signal until the process ends.
        std::thread([waited = signals_] {
            int number = 0;
            while (sigwait(&waited, &number) == 0) {
                if (!interrupted.exchange(true))
                    continue;
                std::signal(number, SIG_DFL);
                pthread_sigmask(SIG_UNBLOCK, &waited, nullptr);
                std::raise(number);
            }
        }).detach();
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    sigset_t signals_;
};

std::size_t BlobBytes(const TPicture& picture)
{
    TBytesStream bytes;
    if (picture.Graphic())
        picture.Graphic()->SaveToStream(bytes);
    return bytes.Bytes().size();
}

// The files asked for, created before the run so that a name that cannot be written is refused
// before any insert is made, and filled once the run is over.
class OutputFiles {
public:
    explicit OutputFiles(const RunnerOptions& options)
    {
        Open(options.CsvFile, csv_);
        Open(options.JsonFile, json_);
        if (!options.PlotFile.empty()) {
            plot_.setFileName(QString::fromStdString(options.PlotFile));
            if (!plot_.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw RunnerOptionsError("cannot write " + options.PlotFile + ": " + plot_.errorString().toStdString());
            created_.push_back(options.PlotFile);
        }
    }

    std::ofstream& Csv() { return csv_; }
    std::ofstream& Json() { return json_; }
    QFile& Plot() { return plot_; }

    // A run that never began leaves no files that look like results.
    void Remove()
    {
        csv_.close();
        json_.close();
        plot_.close();
        for (const std::string& file : created_)
            std::remove(file.c_str());
    }

private:
    void Open(const std::string& file, std::ofstream& stream)
    {
        if (file.empty())
            return;
        stream.open(file, std::ios::binary | std::ios::trunc);
        if (!stream)
            throw RunnerOptionsError("cannot write " + file + ": " + std::strerror(errno));
        created_.push_back(file);
    }

    std::ofstream csv_;
    std::ofstream json_;
    QFile plot_;
    std::vector<std::string> created_;
};

std::string PlotTitle(const RunDescription& run, std::size_t calls)
{
    std::string title = ProgramName + ": " + std::to_string(calls) + " inserts into T_BLOB";
    if (run.Facts)
        title += " — Firebird " + run.Facts->EngineVersion + ", " +
                 (run.Facts->Embedded() ? "embedded" : "server") + ", page size " +
                 std::to_string(run.Facts->PageSize) + ", forced writes " + (run.Facts->ForcedWrites ? "on" : "off");
    return title;
}

}  // namespace

int main(int argc, char* argv[])
{
    const InterruptWatch interruptWatch;
    RunnerOptions options;
    try {
        options = ParseRunnerOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const RunnerOptionsError& error) {
        std::cerr << ProgramName << ": " << error.Message() << "\nTry '" << ProgramName << " --help'.\n";
        return BadCommandLine;
    }
    if (options.What == RunnerOptions::Action::Help) {
        std::cout << RunnerUsage(ProgramName);
        return 0;
    }
    if (options.What == RunnerOptions::Action::Version) {
        std::cout << ProgramName << ' ' << BLOB_INSERT_BENCH_VERSION << '\n';
        return 0;
    }

    // The runner needs Qt's event loop for the run's message pump and its fonts for the plot, never
    // a display: unless the caller chose a platform, it gets the one that draws into memory.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees no arguments but the program's name: the command line is the runner's own.
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    Q_INIT_RESOURCE(pictures);
    const QString startedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);

    std::unique_ptr<OutputFiles> files;
    try {
        files = std::make_unique<OutputFiles>(options);
    } catch (const RunnerOptionsError& error) {
        std::cerr << ProgramName << ": " << error.Message() << '\n';
        return BadCommandLine;
    }

    const bool progress = !options.Quiet && ::isatty(STDERR_FILENO);
    // There is no window to show an insert's message box on; its text goes to standard error.
    SetMessageHandler([progress](const std::string& text) {
        std::cerr << (progress ? "\r\x1b[K" : "") << ProgramName << ": " << text << std::endl;
    });

    TPicture bitmap;
    TPicture jpeg;
    std::unique_ptr<TDM_BlobBDE> module;
    try {
        bitmap.LoadFromFile(":/pictures/blob.bmp");
        jpeg.LoadFromFile(":/pictures/blob.jpg");
        // Reads DM_BlobBDE.ini beside the program and logs its problems, as the window's start-up does.
        module = std::make_unique<TDM_BlobBDE>(nullptr);
    } catch (const Exception& error) {
        std::cerr << ProgramName << ": " << error.Message() << '\n';
        files->Remove();
        return RunFailed;
    }
    DM_BlobBDE = module.get();

    RunnerFront front(*module, std::cout, interrupted,
                      {options.Count, options.Quiet, progress ? &std::cerr : nullptr, ::isatty(STDOUT_FILENO) == 1});
    bool connected = false;
    try {
        connected = RunInserts(front, bitmap, jpeg);
    } catch (const Exception& error) {
        // Only a log that cannot be written gets here.
        std::cerr << ProgramName << ": " << error.Message() << '\n';
    }
    if (!connected) {
        std::cerr << ProgramName << ": could not connect to the database; "
                  << ChangeFileExt(ProgramFilePath(), ".log") << " says why\n";
        files->Remove();
        return RunFailed;
    }

    RunDescription run;
    run.Version = BLOB_INSERT_BENCH_VERSION;
    run.StartedAt = startedAt.toStdString();
    run.Count = options.Count;
    run.Server = module->Server();
    run.DBFile = module->DBFile();
    run.UserID = module->UserID();
    run.SettingsFile = ExtractFilePath(ProgramFilePath()) + module->Name() + ".ini";
    run.LogFile = ChangeFileExt(ProgramFilePath(), ".log");
    run.Facts = front.Facts();
    run.FactsError = front.FactsError();
    run.SummaryLines = front.SummaryLines();
    run.Interrupted = interrupted.load();

    const RunStatistics statistics =
        ComputeRunStatistics(front.Records(), BlobBytes(bitmap) + 3 * BlobBytes(jpeg));
    for (const std::string& line : StatisticsLines(run, statistics))
        std::cout << line << '\n';
    std::cout << std::flush;

    int status = 0;
    const auto check = [&](bool written, const std::string& file) {
        if (!written) {
            std::cerr << ProgramName << ": could not write " << file << '\n';
            status = RunFailed;
        }
    };
    if (!options.CsvFile.empty()) {
        WriteCsv(files->Csv(), front.Records());
        files->Csv().close();
        check(!files->Csv().fail(), options.CsvFile);
    }
    if (!options.JsonFile.empty()) {
        files->Json() << JsonReport(run, statistics);
        files->Json().close();
        check(!files->Json().fail(), options.JsonFile);
    }
    if (!options.PlotFile.empty()) {
        const QImage plot = DrawRunPlot(front.Records(), statistics, PlotTitle(run, front.Records().size()));
        check(plot.save(&files->Plot(), "PNG"), options.PlotFile);
        files->Plot().close();
    }
    return status;
}
