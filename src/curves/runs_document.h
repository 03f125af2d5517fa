#pragma once
// The curves window's document: the runs of one application folder as the window shows them,
// plain C++ with no Qt, so everything the window decides is tested without a widget.
//
//   - the run list: one slot a run (the archive's kept runs newest first, runs added by hand
//     below them, the live run on top while one is recorded), each with its key (the run's path
//     made canonical), whether it is checked and whether a load of it is in flight;
//   - the loads: a slot is read and analysed by the Loader the owner gives (a worker thread in
//     the window, at once in tests), whose result comes back through loaded(); a result that a
//     later load overtook is dropped;
//   - which runs are shown: the checked runs that can be shown, or, none checked, the current
//     one; against time the runs' whole curves, read again for it and let go once unshown;
//   - the selection (the current slot) and the live run (see live_run.h).
//
// Every change is told to the observer. Changes caused by loads are told once per batch: the
// shown runs change when no load of a checked or the current run is in flight any more, so 32
// runs loaded at once are drawn once.

#include "curves/live_run.h"
#include "curves/run_entry.h"
#include "run/motor_list.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace run {
struct KeptRun;
}

namespace curves {

// The text of the live run's entry.
inline constexpr char kLiveName[] = "Live";

struct RunSlot {
    RunEntry entry;
    std::string key; // the run's path, canonical: one slot a run
    bool live = false;
    bool fromArchive = false;
    bool checked = false;
    bool loading = false;
    Keep loadKeep = Keep::Pull; // what the load in flight keeps
    long loadId = 0;
};

// A run drawn now, in the legend's order, with the analysis it is drawn from held alive.
struct ShownRun {
    const RunSlot* slot = nullptr;
    std::string label;
    std::shared_ptr<const analysis::Analysis> analysis;
    bool whole = false; // the whole run's curves (the time axis), else the pull's
    int colour = 0;
};

class RunsObserver {
public:
    virtual ~RunsObserver() = default;
    // Slots came or went, or their order changed.
    virtual void listChanged() {}
    // One slot's entry, check or load state changed.
    virtual void entryChanged(const RunSlot& /*slot*/) {}
    virtual void currentChanged() {}
    // The runs shown (or their curves) changed: redraw the picture and the peaks.
    virtual void shownChanged() {}
    // The live run's samples grew (or, restarted, began again): see LiveRun::Change.
    virtual void liveChanged(const LiveRun::Change& /*change*/) {}
    // Something the user should read in the status bar (a reason, a saved file).
    virtual void said(const std::string& /*text*/) {}
    // The motor list was read again or edited (see RunsDocument::motors).
    virtual void motorsChanged() {}
};

class RunsDocument {
public:
    struct LoadRequest {
        std::string key;
        long id = 0;
        std::filesystem::path source;
        analysis::Options options;
        Keep keep = Keep::Pull;
    };
    // Starts reading a run; the result is handed to loaded() later (or at once).
    using Loader = std::function<void(const LoadRequest&)>;

    RunsDocument(std::filesystem::path appDir, Loader loader);

    void setObserver(RunsObserver* observer) { m_observer = observer; }

    const std::filesystem::path& appDir() const { return m_appDir; }
    const std::filesystem::path& runsDir() const { return m_runsDir; }

    // ---- what the runs are read and shown with ----
    // A new smoothing window or correction: every run that was read is read again.
    void setAnalysisOptions(const analysis::Options& options);
    const analysis::Options& analysisOptions() const { return m_options; }
    // Against time the shown runs' whole curves are needed (read again for it).
    void setTimeAxis(bool time);
    bool timeAxis() const { return m_time; }

    // ---- the list ----
    const std::vector<std::unique_ptr<RunSlot>>& list() const { return m_slots; }
    // The slot of a run (any path naming it); an empty path: the live run's.
    RunSlot* find(const std::filesystem::path& source) const;
    RunSlot* liveSlot() const;
    // The archive's runs as listed now: new ones added and read, vanished ones dropped (with
    // their checks), the others kept as they are.
    void updateArchive(const std::vector<run::KeptRun>& kept);
    // Lists runs/ again through the archive (a `runs` that cannot be listed is said, and lists
    // nothing).
    void listArchive();
    // A run folder or save.csv from elsewhere (or one already listed): checked and made current.
    void addRun(const std::filesystem::path& path);
    void setChecked(const RunSlot& slot, bool checked);
    // Every run read again, and the archive listed again.
    void refresh();
    // A run's run.json changed on disk (an edit by `tx9 label`, another window): read again.
    void reload(const RunSlot& slot);
    // A kept run's folder changed on disk: its run.json read again; new texts are taken as they
    // are, a changed flywheel or a run.json that can no longer be read makes the run read again.
    void runFolderChanged(const RunSlot& slot);
    void loaded(const std::string& key, long id, RunEntry entry);
    bool loading() const { return m_pending > 0; }

    // ---- the filter ----
    // The run list shows the runs the filter passes: every word of it (A–Z in either case) found
    // in the run's time, name, label, other texts or tags. The live run and an empty filter pass
    // everything. Told as listChanged().
    void setFilter(const std::string& filter);
    const std::string& filter() const { return m_filter; }
    bool passes(const RunSlot& slot) const;

    // ---- the selection ----
    RunSlot* current() const { return m_current; }
    void setCurrent(const RunSlot* slot);

    // ---- what is shown ----
    // Against time a shown run whose whole curves are not held yet is read again and is left
    // out until they are in; readingAgain() counts those.
    const std::vector<ShownRun>& shown() const { return m_shown; }
    int readingAgain() const { return m_readingAgain; }
    // The live run is shown alone: it is current and nothing is checked.
    bool liveShown() const;

    // ---- the user's texts ----
    // Saves one text of the current kept run in its run.json (nothing else there changes), and
    // tells the archive's run catalogue when it has one. Throws run::ArchiveError with the
    // reason.
    void saveText(const std::string& key, const std::string& text);
    // Saves the flywheel of a run whose run.json holds none that can be used, as the texts the
    // recording program's fields take ("50", "500"), and reads the run again. Throws
    // run::ArchiveError with the reason.
    void saveFlywheel(const RunSlot& slot, const std::string& radiusMm, const std::string& weightG);

    // Saves the maker's sheet of the current kept run in its run.json, and sets the run's
    // analyses against it without reading the run again. Throws run::ArchiveError with the
    // reason.
    void saveSheet(const run::MotorSheet& sheet);

    // ---- the motor list (the application folder's motors.json) ----
    // The list as last read; empty, with motorsProblem() saying why, when it cannot be read (then
    // nothing is written to it until it reads again).
    const run::MotorList& motors() const { return m_motors; }
    const std::string& motorsProblem() const { return m_motorsProblem; }
    // Reads the list again (at start, and when the application folder changed); tells
    // motorsChanged() when what it holds or its problem changed.
    void readMotors();
    // The current kept run's motor is the list's motor of that name: its sheet becomes the run's
    // and its name the run's motor text. Throws run::ArchiveError (no such motor, the run.json
    // cannot be written).
    void chooseMotor(const std::string& name);
    // Puts a motor in the list (a new name added, a known one given this sheet) or removes it;
    // the list is read again first and never written when it cannot be read. Throws
    // run::MotorListError with the reason.
    void saveMotor(const std::string& name, const run::MotorSheet& sheet);
    void removeMotor(const std::string& name);

    // ---- the live run ----
    LiveRun& live() { return m_live; }
    const LiveRun& live() const { return m_live; }
    // Reads what the run log and the recording note gained; adds the live entry when a run is
    // being recorded, and hands its place to the kept run once it is kept.
    void pollLive();
    // The flywheel the live run is estimated with: the settings the controller sent for it (in
    // the recording note), else the newest kept run's that can be used.
    std::optional<analysis::Flywheel> liveFlywheel() const;

    // The window's loader threads.
    static constexpr int kLoadThreads = 4;
    // Reading a run for the picture against RPM takes about three times its run log's size while
    // it is read (its samples and their smoothing; the curves of the pull alone): loads are
    // started while the run files of those in flight stay within this many bytes (one at least),
    // so many short runs are read side by side and the longest (14 MB of run log) two at a time.
    // A run read with the whole run's curves (the time axis) counts twice.
    static constexpr std::uintmax_t kLoadBudgetBytes = 32u << 20;
    // Loads asked for and not started yet, and those in flight (for the tests).
    std::size_t loadsWaiting() const { return m_waiting.size(); }
    std::size_t loadsInFlight() const { return m_inFlight.size(); }

private:
    RunSlot* slotOfKey(const std::string& key) const;
    static std::uintmax_t loadCost(const std::filesystem::path& source);
    void load(RunSlot& slot, Keep keep);
    void startLoads();
    Keep keepFor(const RunSlot& slot) const;
    bool drawn(const RunSlot& slot) const;
    bool drawnLoading() const;
    void updateShown();
    void shownMayChange();
    void setCurrentSlot(RunSlot* slot);
    void entryChanged(const RunSlot& slot);
    void setSheet(RunSlot& slot, const run::MotorSheet& sheet);
    void motorsEdited(const run::MotorList& list);
    // An edit of a kept run's run.json, told to the archive's run catalogue when it has one; a
    // failure is said.
    void tellCatalogue(const RunSlot& slot);

    std::filesystem::path m_appDir;
    std::filesystem::path m_runsDir;
    Loader m_loader;
    RunsObserver* m_observer = nullptr;
    analysis::Options m_options;
    bool m_time = false;
    std::vector<std::unique_ptr<RunSlot>> m_slots;
    RunSlot* m_current = nullptr;
    long m_nextLoadId = 0;
    int m_pending = 0;
    struct Waiting {
        LoadRequest request;
        std::uintmax_t cost = 0;
    };
    std::deque<Waiting> m_waiting;
    std::map<long, std::uintmax_t> m_inFlight; // load id: its cost
    std::uintmax_t m_inFlightCost = 0;
    bool m_shownStale = false; // a drawn run was read: shown again once its batch is in
    std::vector<ShownRun> m_shown;
    int m_readingAgain = 0;
    run::MotorList m_motors;
    std::string m_motorsProblem;
    LiveRun m_live;
    std::string m_liveStart;        // the run in progress as its note told it
    std::size_t m_saidProblems = 0; // the live run's skipped lines said so far
    std::optional<analysis::Flywheel> m_noteFlywheel;
    std::string m_noteProblem; // why the note could not be read, said once
    std::string m_filter;
    std::vector<std::string> m_filterWords; // the filter's words, lower case
};

// "2026-12-23T18:00:00+01:00" as "2026-12-23 18:00:00".
std::string shownTime(const std::string& isoTime);

} // namespace curves
