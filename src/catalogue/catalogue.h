#pragma once
// The run catalogue of an application folder: `runs/catalogue.sqlite`, an SQLite database in WAL
// mode with one row a kept run (run_row.h), so that hundreds or thousands of runs are listed,
// filtered and sorted without reading their folders.
//
// It is a cache and never the only copy of anything: every row is made from its run folder (its
// run.json, with the user's texts and tags and the figures kept there, and the stamps of its run
// files). Every listing first compares the folders with the rows (a folder added, removed, or
// whose files' stamps changed, as by `tx9 label` or a hand's edit, is read again), so a
// catalogue that is missing is made from the folders, and one that is stale is brought up to
// date. A damaged one (not a database, or one whose pages are broken) is made anew from the
// folders with a note saying so. One of another layout or analysis version is made anew too.
//
// Writers (the recording program keeping a run, the listing bringing the rows up to date, an
// edit of a run's texts or tags) take SQLite's write lock one at a time, each briefly, waiting up
// to the busy timeout for another; readers never wait on a writer, nor a writer on them (WAL).
// Where the file cannot be made or written (a read-only archive, a catalogue that is not a
// regular file), the catalogue lives in memory for this program only, with a note.
//
// Plain C++ over SQLite's C interface; no Qt. Errors throw CatalogueError with the file and
// SQLite's reason; the run folders are never touched by a failure here.

#include "catalogue/run_row.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace catalogue {

class CatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Catalogue {
public:
    static constexpr const char* kFileName = "catalogue.sqlite";

    struct Options {
        // How long a write waits for another writer before it gives up.
        std::chrono::milliseconds busyTimeout{5000};
    };

    // Opens (or makes) the catalogue of the application folder `appDir`; its runs/ must be a
    // folder that exists. Throws CatalogueError when not even an in-memory catalogue can be had.
    explicit Catalogue(std::filesystem::path appDir);
    Catalogue(std::filesystem::path appDir, Options options);
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // runs/catalogue.sqlite of the application folder.
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path runsDir() const;
    // What the user should know of the catalogue itself, a line each ("the run catalogue ... was
    // damaged (...): made again from the run folders").
    const std::vector<std::string>& notes() const { return m_notes; }

    // Compares the run folders with the rows and reads again every folder that is new or whose
    // run files changed; drops the rows of folders that are gone. Returns how many rows changed.
    // Throws run::ArchiveError when runs/ cannot be listed, CatalogueError when the rows cannot
    // be written.
    std::size_t update();
    // Reads one run folder of runs/ again (just kept, or its texts or tags edited); drops its
    // row when the folder is gone.
    void updateRun(const std::filesystem::path& runDir);
    // Analyses every readable run whose figures are missing or no longer hold (run_figures.h),
    // keeps the figures in its run.json (where that can be written) and in its row. Returns how
    // many runs were analysed.
    std::size_t addFigures();

    // The rows the query asks for, in its order.
    std::vector<RunRow> rows(const RunQuery& query = {});
    // Every row's count.
    std::size_t size();

private:
    void open();
    void openFile(const std::filesystem::path& file);
    // The catalogue's file opened and its schema made ready, or, where that fails, a catalogue
    // in memory (the reason in the notes); a damaged file is made anew when so asked.
    void openFileOrMemory(bool remakeIfDamaged);
    void makeAnew(const std::string& reason);
    void prepareSchema();
    template <class F> auto guarded(F&& body) -> decltype(body());
    std::size_t writeRows(const std::vector<RunRow>& rows, const std::vector<std::string>& gone);

    std::filesystem::path m_appDir;
    std::filesystem::path m_path;
    Options m_options;
    sqlite3* m_db = nullptr;
    bool m_inMemory = false;
    std::vector<std::string> m_notes;
    // Figures made for a run whose reason for having none was not its own (a file that could not
    // be opened): shown by this catalogue, kept nowhere.
    std::map<std::string, RunFigures> m_passingFigures;
};

// The row of one run folder as it is now; never throws (see RunRow::problem).
RunRow readRunRow(const std::filesystem::path& runDir);

// The recording program's part, once a run folder was kept into `appDir`'s runs/: its row in the
// catalogue, waiting at most `busyTimeout` for another writer. Returns the catalogue's notes (a
// damaged one made anew). Throws CatalogueError.
std::vector<std::string> recordKeptRun(const std::filesystem::path& appDir, const std::filesystem::path& runDir,
                                       std::chrono::milliseconds busyTimeout);

// A kept run's folder was edited (its texts, its tags): the row of the catalogue of the archive
// holding it (the folder's parent named runs/) read again, when that archive has a catalogue;
// none is made for it. Returns whether there was one. Throws CatalogueError.
bool tellEdit(const std::filesystem::path& runDir);

// How long the recording program waits for another writer of the catalogue when it keeps a
// run; past it the run is kept all the same and the next listing catalogues it.
inline constexpr std::chrono::milliseconds kRecorderBusyTimeout{200};

// The recording program's handler of the runs it keeps (run::RunKeeper::setKeptHandler): the
// kept folder's row, written through one catalogue opened at the first keep and kept open, with
// kRecorderBusyTimeout; the catalogue's notes written to `errors`. Throws CatalogueError.
std::function<void(const std::filesystem::path&)> keptRunRecorder(std::filesystem::path appDir,
                                                                  std::ostream& errors);

} // namespace catalogue
