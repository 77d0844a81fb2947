#pragma once

#include "platform/Exception.h"
#include "run/InsertRecord.h"
#include "runner/report/RunDescription.h"
#include "runner/stats/RunStatistics.h"
#include "runner/write/WritingMode.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A saved run's JSON document as typed values, and the one codec between them: a run's and an
// experiment's writers fill the values, the reader returns them, and compare and the plots take
// them. Every key of the document is spelled in SavedRunFormat.cpp only, a statistic's in
// StatisticNames.h; docs/saved-run-format.md says what each holds.

// The version of the documents' layout, raised whenever a field changes meaning or goes. Version 2
// keeps a time a commit unit (unit_times_us, unit_rows) where version 1 kept one an insert
// (insert_times_us); both are read.
constexpr int JsonFormatVersion = 2;
constexpr int OldestJsonFormatVersion = 1;

// Above any time or figure of a run, and below the whole numbers that a double cannot hold.
constexpr double LargestSavedFigure = 9e15;

// One committed unit of a run: a transaction's whole time and its rows.
struct UnitTime {
    std::int64_t Us = 0;
    std::int32_t Rows = 1;
};

// The program, its build, how it was started and the machine it ran on, at the head of a run's and
// of an experiment's document alike.
struct SavedHead {
    // As the file says; a document is written in JsonFormatVersion.
    int FormatVersion = JsonFormatVersion;
    std::string Version;
    std::string Revision;
    std::string ClientLibrary;
    struct Firebird {
        // "system", or --engine's value.
        std::string Choice;
        std::optional<std::string> Runtime;
        std::string ClientLibraryFile;
        std::optional<std::string> FirebirdVariable;
        bool FirebirdVariableUsed = false;
    };
    // None in files from before --engine.
    std::optional<Firebird> Engine;
    std::string StartedAt;
    bool Interrupted = false;
    std::vector<std::string> CommandLine;
    struct Load {
        double OneMinute = 0;
        double FiveMinutes = 0;
        double FifteenMinutes = 0;
    };
    struct Folder {
        std::string FileSystem;
        std::string Device;
        bool ForcedWritesPromiseNothing = false;
    };
    struct Machine {
        std::string Host;
        std::string Kernel;
        std::string CpuModel;
        std::int64_t CpuCount = 0;
        std::int64_t MemoryBytes = 0;
        std::optional<Load> LoadBefore;
        std::optional<Load> LoadAfter;
        // The embedded database's folder; none for a server's.
        std::optional<Folder> DatabaseFolder;
    } Host;
    struct Config {
        std::string File;
        std::string Content;
    };
    std::optional<Config> ConfigFile;
};

// How a run's or a cell's rows were written; none in files of format version 1.
struct SavedWriting {
    std::int64_t RowsPerTransaction = 1;
    // 0 for none.
    std::int64_t Batch = 0;
    std::string BlobType;
    std::int64_t SegmentSize = 0;
    // "window" or "runner".
    std::string Writer;
    // Where the database stores shorter segments than SegmentSize.
    std::optional<std::int64_t> StoredSegmentSize;
};

// The figures of a run or a cell, as the file keeps them: every committed unit's time, and what the
// run said of them. None of the statistics where nothing was committed.
struct SavedFigures {
    // The run's --label or the cell's name; may be empty.
    std::string Label;
    // Warm-up left out, in the order made.
    std::vector<UnitTime> Units;
    struct Times {
        std::optional<std::int64_t> P50, P90, P99, P999, Max, Min;
        std::optional<double> Mean, StandardDeviation;
    } TimeUs;
    struct Throughput {
        double InsertSeconds = 0;
        double RowsPerSecond = 0;
        double BlobMegabytesPerSecond = 0;
        // None in the cells of experiments of format version 1.
        std::optional<std::int64_t> BlobBytesPerRow;
        double WallSeconds = 0;
        double RowsPerWallSecond = 0;
    } Rates;
    struct Step {
        std::optional<std::int64_t> P50, P99;
        std::optional<double> Mean;
    };
    Step DrawId, SendRow, Commit;
    // By PageWritesPerInsert's rule; none when the run did not record them.
    std::optional<double> PageWritesPerInsert;
};

// A run's own document.
struct SavedSingleRun {
    SavedHead Head;
    struct Settings {
        // None for a timed run.
        std::optional<std::int64_t> Count;
        std::int64_t Clients = 1;
        std::optional<double> DurationS;
        std::int64_t WarmupCount = 0;
        std::optional<double> WarmupS;
        // None under a rate.
        std::optional<double> PauseMs;
        std::optional<double> RateRowsPerSecond;
        std::optional<SavedWriting> Writing;
        std::string Server;
        std::string DatabaseFile;
        std::string User;
        std::string SettingsFile;
        std::string LogFile;
        std::string PayloadKind;
        std::vector<std::string> PayloadFiles;
        std::vector<std::int64_t> PayloadBlobBytes;
        std::optional<std::int64_t> PayloadSeed;
        struct Created {
            std::int64_t PageSize = 0;
            bool ForcedWrites = true;
            std::optional<std::int64_t> PageBuffers;
        };
        std::optional<Created> Creation;
    } Setup;
    struct Database {
        std::string ServerVersion;
        std::int64_t PageSize = 0;
        bool ForcedWrites = false;
        std::int64_t PageBuffers = 0;
        std::string OdsVersion;
        std::int64_t SweepInterval = 0;
        std::string File;
        // None for an embedded database.
        std::optional<std::string> RemoteProtocol;
    };
    // How the run reached the database, and what the database said of itself, or why it did not.
    std::string Reached;
    std::optional<Database> Facts;
    std::string FactsError;
    struct Inserts {
        std::int64_t Committed = 0;
        std::int64_t RolledBack = 0;
        std::int64_t Conflicts = 0;
        std::int64_t Raised = 0;
        std::int64_t WarmUp = 0;
    } Counts;
    SavedFigures Figures;
    // One client's report lines, where there is one client only.
    std::optional<std::vector<std::string>> Report;
    struct Client {
        std::int64_t Number = 0;
        std::vector<std::string> Report;
        std::int64_t Committed = 0;
        std::int64_t RolledBack = 0;
        std::int64_t Conflicts = 0;
        std::int64_t Raised = 0;
        std::optional<std::int64_t> P50Us, P99Us;
        std::optional<double> MeanUs;
        double RowsPerSecond = 0;
        double RowsPerWallSecond = 0;
    };
    std::vector<Client> Clients;
    struct Counters {
        std::int64_t Reads = 0;
        std::int64_t Writes = 0;
        std::int64_t Fetches = 0;
        std::int64_t Marks = 0;
    };
    struct OverTheRun {
        double Writes = 0;
        double Fetches = 0;
        double Reads = 0;
        double Marks = 0;
        std::int64_t RowsInserted = 0;
    };
    struct PerInsert {
        double Median = 0;
        double Mean = 0;
    };
    struct Sampled {
        std::int64_t Inserts = 0;
        PerInsert Writes, Fetches, Reads, Marks;
    };
    struct Engine {
        std::int64_t SampleEvery = 0;
        Counters SampleCost;
        std::optional<OverTheRun> PerInsertOverTheRun;
        std::optional<Sampled> SampledInserts;
    } EngineCounts;
    struct Attachment {
        std::int64_t Id = 0;
        std::string User;
        std::string RemoteAddress;
        std::string Process;
    };
    struct Survey {
        std::int64_t FileBytes = 0;
        std::optional<std::int64_t> TBlobRows;
        std::vector<Attachment> OtherAttachments;
    };
    std::optional<Survey> Before;
    std::optional<Survey> After;
    std::string SurveyError;
    struct Probe {
        std::string Folder;
        std::int64_t PageSize = 0;
        bool ODsync = false;
        std::int64_t Writes = 0;
        std::int64_t P50Us = 0;
        std::int64_t P99Us = 0;
        double MeanUs = 0;
    };
    // The disk probe's figures, or why there are none (empty for not asked).
    std::optional<Probe> DiskProbe;
    std::string DiskProbeNote;
    struct Lag {
        std::int64_t P50 = 0;
        std::int64_t P99 = 0;
        std::int64_t Max = 0;
    };
    std::optional<Lag> ScheduleLagUs;
    // What the document read said the set-up was, by its place in it ("database.page_size"), each as
    // its text and as the file holds it, keys this reader does not know included: nothing that changes
    // from run to run whatever the set-up (the load average, the log file, the options' file). Filled
    // by ReadSavedDocument alone.
    std::map<std::string, std::string> SetUp;
};

// One cell of an experiment.
struct SavedCell {
    // Its --vary values, by name.
    std::vector<std::pair<std::string, std::string>> Values;
    std::optional<SavedWriting> Writing;
    // A finished block's median row time; none where the cell committed nothing in it.
    std::vector<std::optional<double>> BlockMediansUs;
    // Why it has no figures; empty when it has.
    std::string Failure;
    // What its database said of itself.
    struct Database {
        std::string ServerVersion;
        std::string OdsVersion;
    };
    std::optional<Database> Facts;
    SavedFigures Figures;
    // Against the baseline cell; none for it, and for a cell without a finished block of both.
    struct Ratio {
        double Value = 0;
        std::optional<double> Low, High;
        std::int64_t Blocks = 0;
        // None in files from before the correction over an experiment's cells.
        std::optional<double> Confidence;
        std::optional<double> Coverage;
    };
    std::optional<Ratio> RatioToBaseline;
    // The nearest-rank quartiles of the blocks' ratios that RatioToBaseline is the median of; none
    // where it is none, and in files from before the figure.
    struct Quartiles {
        double Lower = 0;
        double Upper = 0;
    };
    std::optional<Quartiles> BlockRatioQuartiles;
    // What the document read said the set-up was, by its place in it ("database.page_size"), each as
    // its text and as the file holds it, keys this reader does not know included: nothing that changes
    // from run to run whatever the set-up (the load average, the log file, the options' file). Filled
    // by ReadSavedDocument alone.
    std::map<std::string, std::string> SetUp;
};

// An experiment's document: its cells, the first being the baseline.
struct SavedExperiment {
    SavedHead Head;
    std::int64_t Blocks = 0;
    std::int64_t BlocksRun = 0;
    std::int64_t BlockRows = 0;
    std::vector<SavedCell> Cells;
    // Why it ended before its last block, other than at a stop request.
    std::optional<std::string> Failure;
};

using SavedDocument = std::variant<SavedSingleRun, SavedExperiment>;

// A figure or a document that no run writes; the message says what it holds.
class SavedFormatError : public Exception {
public:
    using Exception::Exception;
};

// The document as JSON text, byte for byte as the runner writes it.
std::string SavedRunJson(const SavedSingleRun& run);
std::string SavedRunJson(const SavedExperiment& experiment);

// The document of content. Raises SavedFormatError for a file that is no saved run of the runner's,
// one of a newer format, one without every insert's time, and, with what was found, for a figure
// that compare takes from it that no run makes: a time that is no insert's (not a whole number of
// microseconds from 1, or under half of one a row), a figure kept beside the times that is no number
// from 0, a block's median under 1 µs, blocks other than the baseline's or a confidence outside
// (0, 1). A cell's message begins with "cell N's". Everything else is read as far as it is what a
// run writes, and left at its default where it is not.
SavedDocument ReadSavedDocument(const QByteArray& content);

// The head of a run's or an experiment's document.
SavedHead SavedHeadOf(const RunDescription& run);

// The figures of a run or a cell.
SavedFigures SavedFiguresOf(const std::string& label, const LoadStatistics& statistics,
                            const std::vector<UnitTime>& units);

// How a run's or a cell's rows were written; for rows of rowBlobBytes of blobs each, the stored
// segment size too where the database stores shorter segments than the calls (CappedSegmentBytes).
SavedWriting SavedWritingOf(const WritingMode& mode, std::optional<std::size_t> rowBlobBytes = std::nullopt);

// The committed units, warm-up left out, in the order made.
std::vector<UnitTime> CommittedUnits(const std::vector<InsertRecord>& records);
