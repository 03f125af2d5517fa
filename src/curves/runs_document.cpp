/*
 * Keeps the list of runs as slots, reads them in the background, writes the user's edits and works
 * out which curves are drawn. A reading goes from load through the queue m_waiting and startLoads
 * to the loader, and comes back in loaded, which fills the slot and calls updateShown once the
 * drawn runs are in. Listings of the archive, edits and polls of the run log change the same slots
 * and report to m_observer, which may be null. Edits go to disk before they go into memory, so a
 * write that throws leaves the slot as it was.
 */
#include "curves/runs_document.h"
#include "run/user_texts.h"

#include "analysis/motor_sheet.h"
#include "catalogue/catalogue.h"
#include "numbers/quoted.h"
#include "run/recording_note.h"
#include "run/run_archive.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <system_error>

namespace curves {

namespace fs = std::filesystem;

namespace {

// Makes one key of the different spellings of a path, such as a relative one or one through a
// link, so a run is not listed twice. If the path cannot be resolved, it is only normalised as
// text.
std::string keyOf(const fs::path& p) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(p, ec);
    return (ec ? p : canonical).lexically_normal().string();
}

} // namespace

std::string shownTime(const std::string& time) {
    // "YYYY-MM-DDThh:mm:ss.fff" becomes "YYYY-MM-DD hh:mm:ss"; a text of another form, such as a
    // folder name standing in for the start, is returned unchanged.
    if (time.size() >= 19 && time[10] == 'T')
        return time.substr(0, 10) + " " + time.substr(11, 8);
    return time;
}

RunsDocument::RunsDocument(fs::path appDir, Loader loader)
    : m_appDir(std::move(appDir)), m_runsDir(m_appDir / run::kRunsFolderName),
      m_loader(std::move(loader)), m_live(m_appDir / "Temp.dat") {
    std::error_code ec;
    const fs::path log = m_appDir / "Temp.dat";
    m_live.setInitialSize(fs::exists(log, ec) ? fs::file_size(log, ec) : 0);
    readMotors();
}

// ---- what the runs are read and shown with ----

void RunsDocument::setAnalysisOptions(const analysis::Options& options) {
    m_options = options;
    // A request carries its own copy of the options, so runs still being read are requested again
    // too; loaded then drops the answer made with the old ones. Runs that failed to read are left
    // alone.
    for (auto& s : m_slots)
        if (!s->live && (s->entry.usable() || s->loading))
            load(*s, keepFor(*s));
}

void RunsDocument::setTimeAxis(bool time) {
    if (m_time == time)
        return;
    // Nothing is read here directly: updateShown requests the whole run for each drawn run that
    // lacks it, and drops the whole runs when the axis is left.
    m_time = time;
    updateShown();
}

// ---- the list ----

RunSlot* RunsDocument::slotOfKey(const std::string& key) const {
    for (const auto& s : m_slots)
        if (!s->live && s->key == key)
            return s.get();
    return nullptr;
}

RunSlot* RunsDocument::find(const fs::path& source) const {
    return source.empty() ? liveSlot() : slotOfKey(keyOf(source));
}

RunSlot* RunsDocument::liveSlot() const {
    for (const auto& s : m_slots)
        if (s->live)
            return s.get();
    return nullptr;
}

void RunsDocument::listArchive() {
    std::error_code ec;
    // A plain file in the folder's place empties the list of archive runs, whereas a listing that
    // throws, below, leaves the slots as they are.
    if (fs::exists(m_runsDir, ec) && !fs::is_directory(m_runsDir, ec)) {
        if (m_observer)
            m_observer->said("cannot list the kept runs: " + m_runsDir.string() +
                             " is not a folder");
        updateArchive({});
        return;
    }
    try {
        updateArchive(run::RunArchive(m_appDir, {}).list());
    } catch (const std::exception& e) {
        if (m_observer)
            m_observer->said(std::string("cannot list the kept runs: ") + e.what());
    }
}

// Slots are moved into the new list, not copied, so a RunSlot that stays keeps its address and
// m_current remains valid. The order becomes the live run, the archive's runs as listed, then runs
// added from elsewhere.
void RunsDocument::updateArchive(const std::vector<run::KeptRun>& kept) {
    std::vector<std::unique_ptr<RunSlot>> next;
    std::vector<RunSlot*> added;
    for (auto& s : m_slots)
        if (s->live)
            next.push_back(std::move(s));
    std::set<std::string> keys;
    for (const run::KeptRun& k : kept) {
        const std::string key = keyOf(k.dir);
        keys.insert(key);
        // Slots already moved to the new list are null here, hence the test before the key is
        // read.
        auto it = std::find_if(m_slots.begin(), m_slots.end(),
                               [&](const auto& s) { return s && s->key == key; });
        // A known run keeps its entry and is not read again; changes inside its folder come in
        // through runFolderChanged or refresh.
        if (it != m_slots.end()) {
            next.push_back(std::move(*it));
            continue;
        }
        auto slot = std::make_unique<RunSlot>();
        slot->key = key;
        slot->fromArchive = true;
        slot->entry.source = k.dir;
        slot->entry.name = k.name;
        slot->entry.time = k.start.empty() ? k.name : k.start;
        slot->entry.label = k.label.empty() ? k.name : k.label;
        added.push_back(slot.get());
        next.push_back(std::move(slot));
    }
    bool lostShown = false;
    for (auto& s : m_slots) {
        if (!s)
            continue;
        if (!s->fromArchive && keys.count(s->key) == 0) {
            next.push_back(std::move(s));
            continue;
        }
        // Gone from the archive (moved to the trash, deleted): the entry leaves the list.
        lostShown = lostShown || s->checked || s.get() == m_current;
        // Cleared before m_slots is replaced below, which destroys the slot.
        if (s.get() == m_current)
            m_current = nullptr;
    }
    // With nothing added, the new list can only be the old one or a part of it, so comparing the
    // sizes is enough to notice a removal.
    const bool changed = !added.empty() || next.size() != m_slots.size();
    m_slots = std::move(next);
    // Loading starts after the new list is in place because loaded finds its slot through m_slots;
    // a loader answering at once would otherwise find none.
    for (RunSlot* s : added)
        load(*s, Keep::Pull);
    // The first slot is the live run if there is one, else the first the archive listed.
    if (m_current == nullptr && !m_slots.empty())
        m_current = m_slots.front().get();
    if (changed && m_observer)
        m_observer->listChanged();
    if (lostShown) {
        if (m_observer)
            m_observer->currentChanged();
        updateShown();
    }
}

void RunsDocument::addRun(const fs::path& given) {
    fs::path path = given;
    // Choosing the run.json inside a folder means the folder itself.
    if (path.filename() == run::kRunJsonName)
        path = path.parent_path();
    // A run already listed is checked and made current instead of being added a second time.
    if (RunSlot* s = find(path)) {
        s->checked = true;
        entryChanged(*s);
        setCurrentSlot(s);
        updateShown();
        return;
    }
    auto slot = std::make_unique<RunSlot>();
    slot->key = keyOf(path);
    slot->entry.source = path;
    slot->entry.name = path.filename().string();
    slot->entry.time = slot->entry.name;
    slot->entry.label = slot->entry.name;
    slot->checked = true;
    RunSlot* s = slot.get();
    m_slots.push_back(std::move(slot));
    load(*s, m_time ? Keep::Whole : Keep::Pull);
    if (m_observer)
        m_observer->listChanged();
    setCurrentSlot(s);
}

void RunsDocument::setChecked(const RunSlot& slot, bool checked) {
    RunSlot* s = slotOfKey(slot.key);
    if (s == nullptr || s->live || s->checked == checked)
        return;
    s->checked = checked;
    entryChanged(*s);
    updateShown();
}

void RunsDocument::refresh() {
    // The known runs are requested before the archive is listed, since updateArchive loads the new
    // ones itself and this loop would load them again.
    for (auto& s : m_slots)
        if (!s->live)
            load(*s, keepFor(*s));
    listArchive();
    pollLive();
}

void RunsDocument::reload(const RunSlot& slot) {
    if (RunSlot* s = slotOfKey(slot.key))
        load(*s, keepFor(*s));
}

// Answers a change in a run's folder with as little work as it can: a new sheet is applied to the
// analyses in memory and new texts or tags are copied in, while the samples are read again only
// when the run's state may have changed.
void RunsDocument::runFolderChanged(const RunSlot& slot) {
    RunSlot* s = slotOfKey(slot.key);
    if (s == nullptr || !s->fromArchive || s->loading)
        return;
    const run::KeptRun kept = run::readKeptRun(s->entry.source);
    std::error_code ec;
    if (!fs::exists(s->entry.source, ec))
        return; // gone: the archive's listing drops it
    const bool flywheelNow =
        usableSetting(kept.settings.radius) && usableSetting(kept.settings.weight);
    // These are the cases where copying texts is not enough: the run has a problem now, had no
    // editable texts, or has been given the flywheel it lacked. If the problem is still the same,
    // another reading would bring nothing new.
    if (!kept.problem.empty() || !s->entry.editable || (s->entry.needsFlywheel && flywheelNow)) {
        if (kept.problem != s->entry.problem)
            load(*s, keepFor(*s));
        return;
    }
    std::vector<std::pair<std::string, std::string>> texts;
    run::MotorSheet sheet;
    try {
        const nlohmann::ordered_json json = run::readRunJson(s->entry.source);
        texts = run::userTextsOf(json);
        sheet = run::sheetOfRun(json, (s->entry.source / run::kRunJsonName).string()).sheet;
    } catch (const std::exception&) {
        // A full load takes over when run.json cannot be read here.
        load(*s, keepFor(*s));
        return;
    }
    if (sheet != s->entry.sheet) {
        setSheet(*s, sheet);
        entryChanged(*s);
        if (s == m_current && m_observer)
            m_observer->currentChanged();
        if (drawn(*s))
            updateShown();
    }
    if (texts == s->entry.texts && kept.tags == s->entry.tags)
        return;
    s->entry.texts = std::move(texts);
    s->entry.tags = kept.tags;
    const std::string label = s->entry.text("label");
    // Compares the labels as shown, with the name standing in for an empty one. Clearing the label
    // "bench" of a run named "r7" changes it to "r7", and the drawn curves carry the label, so
    // they must be updated.
    const bool relabelled = (label.empty() ? s->entry.name : label) != s->entry.label;
    s->entry.label = label.empty() ? s->entry.name : label;
    entryChanged(*s);
    if (s == m_current && m_observer)
        m_observer->currentChanged();
    if (relabelled && drawn(*s))
        updateShown();
}

// What reading a run takes, as the bytes of its samples' file: a folder's run log (or report),
// else the file given.
std::uintmax_t RunsDocument::loadCost(const fs::path& source) {
    std::error_code ec;
    if (fs::is_directory(source, ec)) {
        // The first of the two that exists sets the cost; a folder with neither costs nothing and
        // never has to wait for the budget.
        for (const char* name : {"Temp.dat", "save.csv"})
            if (const auto size = fs::file_size(source / name, ec); !ec)
                return size;
        return 0;
    }
    const auto size = fs::file_size(source, ec);
    // On failure file_size returns the largest possible number, which must not be taken as a cost.
    return ec ? 0 : size;
}

// Queues a reading that replaces any earlier one of the same slot. The slot keeps its old entry
// until loaded brings the new one.
void RunsDocument::load(RunSlot& slot, Keep keep) {
    // m_pending counts slots being read, not requests, so a repeated load of one slot is counted
    // once.
    if (!slot.loading)
        ++m_pending;
    slot.loading = true;
    slot.loadKeep = keep;
    slot.loadId = ++m_nextLoadId;
    entryChanged(slot);
    // A request still waiting can be withdrawn; one already with the loader cannot, and its answer
    // is recognised as old by its id.
    std::erase_if(m_waiting, [&](const Waiting& w) { return w.request.key == slot.key; });
    // Keeping the whole run counts double: a 100 MB log takes 200 MB of the budget.
    m_waiting.push_back(
        {{slot.key, slot.loadId, slot.entry.source, m_options, keep},
         loadCost(slot.entry.source) * (keep == Keep::Whole ? 2 : 1)});
    startLoads();
}

// Starts requests strictly in order, so a small one does not overtake a large one at the front.
// When nothing is in flight the front request starts whatever it costs; otherwise one larger than
// the whole budget would block the queue for good.
void RunsDocument::startLoads() {
    while (!m_waiting.empty() &&
           (m_inFlight.empty() || m_inFlightCost + m_waiting.front().cost <= kLoadBudgetBytes)) {
        const Waiting next = m_waiting.front();
        m_waiting.pop_front();
        // Entered before the loader is called, because loaded needs the id to give the cost back,
        // even if the answer comes at once.
        m_inFlight[next.request.id] = next.cost;
        m_inFlightCost += next.cost;
        m_loader(next.request);
    }
}

void RunsDocument::loaded(const std::string& key, long id, RunEntry entry) {
    // The cost is given back before the answer is judged, since overtaken answers used the budget
    // too.
    if (const auto it = m_inFlight.find(id); it != m_inFlight.end()) {
        m_inFlightCost -= it->second;
        m_inFlight.erase(it);
    }
    startLoads();
    RunSlot* s = slotOfKey(key);
    if (s == nullptr || s->loadId != id || !s->loading)
        return; // overtaken by a later load, or the run left the list
    --m_pending;
    const bool checked = s->checked;
    s->entry = std::move(entry);
    s->loading = false;
    if (keepFor(*s) == Keep::Pull)
        s->entry.whole.reset(); // the time axis was left while the run was read
    entryChanged(*s);
    if (checked || s == m_current) {
        if (s == m_current && m_observer)
            m_observer->currentChanged();
        // The curves are not redrawn for each arrival: the flag waits until no checked or current
        // run is still loading, so checking five runs ends in one update instead of five.
        m_shownStale = true;
    }
    if (m_shownStale && !drawnLoading())
        updateShown();
}

Keep RunsDocument::keepFor(const RunSlot& slot) const {
    // Whole runs are large, so they are kept just for the checked runs and the current one, and
    // just on the time axis.
    return m_time && !slot.live && (slot.checked || &slot == m_current) ? Keep::Whole : Keep::Pull;
}

bool RunsDocument::drawn(const RunSlot& slot) const {
    if (slot.live || !slot.entry.usable())
        return false;
    // Checked runs displace the current one, but only if at least one of them is usable: with a
    // single checked run that cannot be shown, the current run is still drawn.
    const bool anyChecked = std::any_of(m_slots.begin(), m_slots.end(), [](const auto& s) {
        return !s->live && s->checked && s->entry.usable();
    });
    return anyChecked ? slot.checked : &slot == m_current;
}

bool RunsDocument::drawnLoading() const {
    return std::any_of(m_slots.begin(), m_slots.end(), [this](const auto& s) {
        return s->loading && (s->checked || s.get() == m_current);
    });
}

// ---- the filter ----

namespace {

// Changes the letters A to Z only; the bytes of other UTF-8 characters pass through unaltered, so
// a text is never broken in the middle of a character.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

} // namespace

void RunsDocument::setFilter(const std::string& filter) {
    if (filter == m_filter)
        return;
    m_filter = filter;
    // A filter of nothing but spaces gives no words, and then every run passes.
    m_filterWords.clear();
    std::istringstream words(lowered(filter));
    for (std::string word; words >> word;)
        m_filterWords.push_back(word);
    if (m_observer)
        m_observer->listChanged();
}

bool RunsDocument::passes(const RunSlot& slot) const {
    if (slot.live || m_filterWords.empty())
        return true;
    const RunEntry& e = slot.entry;
    // The fields are joined by line breaks, and a filter word contains no white space, so a match
    // cannot run from the end of one field into the next.
    std::string text = shownTime(e.time) + "\n" + e.name + "\n" + e.label;
    for (const auto& [key, value] : e.texts)
        text += "\n" + value;
    for (const std::string& tag : e.tags)
        text += "\n" + tag;
    text = lowered(std::move(text));
    // Each word must occur somewhere, in any order and field: "bench 12" finds a run labelled "12
    // inch" with the tag "bench".
    return std::all_of(m_filterWords.begin(), m_filterWords.end(),
                       [&](const std::string& word) { return text.find(word) != std::string::npos; });
}

// ---- the selection ----

void RunsDocument::setCurrent(const RunSlot* slot) {
    // The caller's pointer is const, so the document's own slot is looked up; a run no longer
    // listed ends in no selection.
    setCurrentSlot(slot == nullptr ? nullptr : slot->live ? liveSlot() : slotOfKey(slot->key));
}

void RunsDocument::setCurrentSlot(RunSlot* slot) {
    if (slot == m_current)
        return;
    m_current = slot;
    if (m_observer)
        m_observer->currentChanged();
    updateShown();
}

bool RunsDocument::liveShown() const {
    // Any checked run, even an unusable one, takes the plot away from the live run.
    return m_current != nullptr && m_current->live &&
           std::none_of(m_slots.begin(), m_slots.end(), [](const auto& s) { return s->checked; });
}

// ---- what is shown ----

void RunsDocument::updateShown() {
    m_shownStale = false;
    std::vector<ShownRun> shown;
    int colour = 0;
    int reading = 0;
    if (!liveShown())
        for (const auto& s : m_slots) {
            if (!drawn(*s))
                continue;
            // The colour number is taken before it is known whether the curve is ready. Of three
            // drawn runs with the second still being read, the first gets 0 and the third 2, so
            // neither changes colour when the second arrives with 1.
            const int c = colour++;
            if (!m_time) {
                shown.push_back({s.get(), s->entry.label, s->entry.analysis, false, c});
            } else if (s->entry.whole) {
                shown.push_back({s.get(), s->entry.label, s->entry.whole, true, c});
            } else {
                ++reading;
                // updateShown runs often, and loading again each time would keep overtaking the
                // reading already under way.
                if (!(s->loading && s->loadKeep == Keep::Whole))
                    load(*s, Keep::Whole);
            }
        }
    m_shown = std::move(shown);
    m_readingAgain = reading;
    // The whole runs' curves are kept only while the time axis shows them.
    for (auto& s : m_slots)
        if (s->entry.whole && std::none_of(m_shown.begin(), m_shown.end(), [&](const ShownRun& r) {
                return r.analysis == s->entry.whole;
            }))
            s->entry.whole.reset();
    if (m_observer)
        m_observer->shownChanged();
}

// ---- the user's texts ----

void RunsDocument::saveText(const std::string& key, const std::string& text) {
    RunSlot* s = m_current;
    // Leaving a field without a change ends here, so run.json is not rewritten for it.
    if (s == nullptr || s->live || !s->entry.editable || text == s->entry.text(key))
        return;
    run::setRunText(s->entry.source, key, text);
    for (auto& [k, v] : s->entry.texts)
        if (k == key)
            v = text;
    if (m_observer)
        m_observer->said("Saved in " + (s->entry.source / run::kRunJsonName).string());
    tellCatalogue(*s);
    if (key == "label")
        s->entry.label = text.empty() ? s->entry.name : text;
    entryChanged(*s);
    if (key == "label" && drawn(*s))
        updateShown();
}

// m_shown still points to the former analyses afterwards, so callers follow up with updateShown
// when the run is drawn.
void RunsDocument::setSheet(RunSlot& slot, const run::MotorSheet& sheet) {
    slot.entry.sheet = sheet;
    // The analyses are shared with pictures being drawn: each is replaced by a copy against the
    // new sheet (the pull's curves are small; the whole run's are held only on the time axis).
    for (std::shared_ptr<const analysis::Analysis>* held :
         {&slot.entry.analysis, &slot.entry.whole})
        if (*held) {
            auto copy = std::make_shared<analysis::Analysis>(**held);
            analysis::applySheet(*copy, sheet);
            *held = std::move(copy);
        }
}

void RunsDocument::saveSheet(const run::MotorSheet& sheet) {
    RunSlot* s = m_current;
    if (s == nullptr || s->live || !s->entry.editable || sheet == s->entry.sheet)
        return;
    run::setRunSheet(s->entry.source, sheet);
    setSheet(*s, sheet);
    if (m_observer)
        m_observer->said("Saved the sheet in " + (s->entry.source / run::kRunJsonName).string());
    entryChanged(*s);
    if (drawn(*s))
        updateShown();
}

// ---- the motor list ----

void RunsDocument::readMotors() {
    run::MotorList list;
    std::string problem;
    try {
        list = run::MotorList::read(m_appDir / run::kMotorListName);
    } catch (const std::exception& e) {
        problem = e.what();
    }
    // The file may be read often; the observer is told only when the motors or the problem differ.
    // A failed read leaves an empty list together with its reason.
    if (problem == m_motorsProblem && list.motors() == m_motors.motors())
        return;
    m_motors = std::move(list);
    m_motorsProblem = std::move(problem);
    if (m_observer)
        m_observer->motorsChanged();
}

void RunsDocument::motorsEdited(const run::MotorList& list) {
    m_motors = list;
    m_motorsProblem.clear();
    if (m_observer) {
        m_observer->said("Saved the motor list in " + (m_appDir / run::kMotorListName).string());
        m_observer->motorsChanged();
    }
}

void RunsDocument::chooseMotor(const std::string& name) {
    const run::NamedMotor* motor = m_motors.find(name);
    if (motor == nullptr)
        throw run::ArchiveError("no motor " + numbers::quoted(name) + " in the motor list");
    // Copied because motor points into m_motors, and the saves below call the observer, which must
    // not be able to pull the sheet away.
    const run::MotorSheet sheet = motor->sheet;
    saveSheet(sheet);
    saveText("motor", name);
    // Both saves return silently when the run already has these values, so the entry is announced
    // once more to have the chosen motor's figures shown in any case.
    if (m_current != nullptr)
        entryChanged(*m_current);
}

void RunsDocument::saveMotor(const std::string& name, const run::MotorSheet& sheet) {
    try {
        motorsEdited(run::editMotorList(m_appDir, [&](run::MotorList& l) {
            l.put({name, sheet});
        }));
    } catch (const run::MotorListError&) {
        // The list is read again so that what is shown matches the file after the failed edit; the
        // caller still gets the exception.
        readMotors();
        throw;
    }
}

void RunsDocument::removeMotor(const std::string& name) {
    try {
        motorsEdited(run::editMotorList(m_appDir, [&](run::MotorList& l) { l.remove(name); }));
    } catch (const run::MotorListError&) {
        readMotors();
        throw;
    }
}

void RunsDocument::tellCatalogue(const RunSlot& slot) {
    if (!slot.fromArchive)
        return;
    try {
        catalogue::tellEdit(slot.entry.source);
    } catch (const std::exception& e) {
        // The catalogue is a cache: the next listing brings it up to date from run.json.
        if (m_observer)
            m_observer->said(std::string("the run catalogue was not told of the edit: ") +
                             e.what());
    }
}

void RunsDocument::saveFlywheel(const RunSlot& slot, const std::string& radiusMm,
                                const std::string& weightG) {
    RunSlot* s = slotOfKey(slot.key);
    if (s == nullptr || s->live || !s->fromArchive)
        return;
    // Checked before run.json is opened, so a wrong entry changes nothing on disk.
    if (!usableSetting(radiusMm) || !usableSetting(weightG))
        throw run::ArchiveError("the flywheel's radius (mm) and weight (g) must be numbers above "
                                "zero, not \"" +
                                radiusMm + "\" and \"" + weightG + "\"");
    run::editRunJson(s->entry.source, [&](nlohmann::ordered_json& json) {
        // Settings that are absent or not an object are replaced by an empty one; in an existing
        // object the other settings stay.
        if (!json.contains("settings") || !json["settings"].is_object())
            json["settings"] = nlohmann::ordered_json::object();
        json["settings"]["radius"] = radiusMm;
        json["settings"]["weight"] = weightG;
    });
    if (m_observer)
        m_observer->said("Saved the flywheel in " + (s->entry.source / run::kRunJsonName).string());
    // The analysis depends on the flywheel, so the run is read in full again.
    load(*s, keepFor(*s));
}

// ---- the live run ----

std::optional<analysis::Flywheel> RunsDocument::liveFlywheel() const {
    // The running recording's own flywheel comes first; without one, the first usable archive run
    // in the list that has a flywheel lends its own for the estimate.
    if (m_noteFlywheel)
        return m_noteFlywheel;
    for (const auto& s : m_slots)
        if (!s->live && s->fromArchive && s->entry.usable() && s->entry.flywheel.radiusMm > 0 &&
            s->entry.flywheel.weightG > 0)
            return s->entry.flywheel;
    return std::nullopt;
}

void RunsDocument::pollLive() {
    // The note of the run in progress: its start names the kept run it becomes, its settings (as
    // the controller sent them) the flywheel.
    std::optional<std::string> noteStart;
    try {
        if (const std::optional<run::RecordingNote> note = run::RecordingNote::read(m_runsDir)) {
            noteStart = note->start();
            const run::RunSettings settings = note->settings();
            const std::optional<double> radius = settingNumber(settings.radius);
            const std::optional<double> weight = settingNumber(settings.weight);
            m_noteFlywheel = radius && weight ? std::optional(analysis::Flywheel{*radius, *weight})
                                              : std::nullopt;
        }
        m_noteProblem.clear();
    } catch (const std::exception& e) {
        // Polling repeats, so the same problem is said once and not on every poll. A note that is
        // read successfully clears it, and a later failure is said again.
        if (m_observer && m_noteProblem != e.what())
            m_observer->said(e.what());
        m_noteProblem = e.what();
    }
    const LiveRun::Change change = m_live.poll(liveFlywheel(), m_options);
    // Remembered beyond the note's life, as it is the link to the kept run once the note is gone.
    if (noteStart)
        m_liveStart = *noteStart;
    const bool seen = m_live.seen() || noteStart.has_value();

    // The run in progress kept: its entry takes the live one's place.
    RunSlot* keptRun = nullptr;
    // The hand-over waits until the note is gone and the archive's list has a run with the same
    // start; until then the live slot stays.
    if (!m_liveStart.empty() && !noteStart)
        for (auto& s : m_slots)
            if (s->fromArchive && s->entry.time == m_liveStart)
                keptRun = s.get();
    if (keptRun != nullptr) {
        const bool wasCurrent = m_current != nullptr && m_current->live;
        m_liveStart.clear();
        m_noteFlywheel.reset();
        m_live.handOver();
        // Moved to the kept run before the live slot is erased, or m_current would point to a
        // destroyed slot.
        if (wasCurrent)
            m_current = keptRun;
        std::erase_if(m_slots, [](const auto& x) { return x->live; });
        if (m_observer) {
            m_observer->listChanged();
            m_observer->currentChanged();
        }
        updateShown();
        return;
    }
    if (seen && liveSlot() == nullptr) {
        auto slot = std::make_unique<RunSlot>();
        slot->live = true;
        slot->entry.name = kLiveName;
        slot->entry.source = m_live.path();
        RunSlot* live = slot.get();
        m_slots.insert(m_slots.begin(), std::move(slot));
        if (m_observer)
            m_observer->listChanged();
        m_current = nullptr;
        // A run that begins becomes the current one, whichever run was chosen before.
        setCurrentSlot(live);
    }
    if (RunSlot* live = liveSlot(); live && (change.added > 0 || change.restarted)) {
        if (m_observer)
            m_observer->liveChanged(change);
        entryChanged(*live);
    }
    // The count begins anew with the restarted log, or its first problems would go unsaid until
    // they outnumbered the old ones.
    if (change.restarted)
        m_saidProblems = 0;
    if (m_live.problemCount() > m_saidProblems && !m_live.problems().empty()) {
        // Only the newest problem is spelled out: with 3 said and 7 counted, more is 4, and the
        // message ends in "(and 3 more lines skipped)".
        const std::size_t more = m_live.problemCount() - m_saidProblems;
        m_saidProblems = m_live.problemCount();
        if (m_observer)
            m_observer->said(more == 1 ? m_live.problems().back()
                                       : m_live.problems().back() + " (and " +
                                             std::to_string(more - 1) + " more lines skipped)");
    }
}

void RunsDocument::entryChanged(const RunSlot& slot) {
    if (m_observer)
        m_observer->entryChanged(slot);
}

} // namespace curves
