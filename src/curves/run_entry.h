#pragma once
// One run of the curves window's list, read and analysed: a kept run folder of the archive, a
// run folder or save.csv from elsewhere, or the live run. Plain C++: loading happens off the
// window's thread, and a run that cannot be read becomes an entry with its problem, so one bad
// run never stops the others.

#include "analysis/analysis.h"
#include "run/motor_sheet.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace curves {


struct RunEntry {
    std::filesystem::path source; // a run folder or a save.csv
    bool editable = false;        // a run folder with a readable run.json: its texts can be edited
    // A kept run whose run.json holds no flywheel radius and weight that can be used (a run
    // recovered after a kill, a stray key in a field before Stop): cannot be analysed until
    // they are given.
    bool needsFlywheel = false;
    std::string name;    // the folder's or file's name
    std::string time;    // when it ran: run.json's start, else the name
    std::string label;   // as the analysis reads it: run.json's label, else the name
    std::string problem; // why there are no curves (naming the file); empty when there are
    std::vector<std::string> notes; // what the user should know beside the curves
    std::vector<std::pair<std::string, std::string>> texts; // run::kUserTexts and their values
    run::MotorSheet sheet; // run.json's maker's sheet of the motor (its figures that can be used)
    std::vector<std::string> tags; // a kept run's tags (tx9 tag), as its run.json holds them
    analysis::Flywheel flywheel;
    // The run's analysis with its curves cut to the pull (see pullOf): what is drawn against
    // RPM, the peaks and every other result of the whole run's analysis. Null when `problem` is
    // set.
    std::shared_ptr<const analysis::Analysis> analysis;
    // The same analysis with the curves of every sample, for the time axis; only when asked for
    // (a long run's curves are some 50 MB).
    std::shared_ptr<const analysis::Analysis> whole;

    bool usable() const { return analysis != nullptr; }
    std::string text(const std::string& key) const;
};

// What loadRun keeps of a run's curves: the pull alone, or the whole run as well.
enum class Keep { Pull, Whole };

// Reads and analyses a run; never throws (see RunEntry::problem).
RunEntry loadRun(const std::filesystem::path& source, const analysis::Options& options,
                 Keep keep = Keep::Pull);

// The analysis with its per-sample curves cut to the pull's samples, which the picture against
// RPM, the crosshair there and the peaks need; everything else (options, loss fit, correction,
// peaks, warnings) as it was. Its `pull` is then the whole of its curves and its `coast` counts
// from the pull's first sample too (beyond the curves it holds).
analysis::Analysis pullOf(analysis::Analysis whole);

// The run's analysis holds coded warnings about its figures: the run list marks it.
bool warned(const RunEntry& entry);
// The run list's tool tip for a run: why it cannot be shown, else its warnings ("\u26a0 TEXT")
// and then its notes, a line each.
std::string entryTip(const RunEntry& entry);
// A settings field's text as the recording program's field holds it (the user's decimal
// separator, a point or a comma) read as a positive number; nothing for any other text.
std::optional<double> settingNumber(std::string text);
bool usableSetting(const std::string& text);

// The maker's sheet as the window's fields hold it: one text a figure in run::sheetFields()'s
// order, the resistance in mΩ (as the peak table shows it), the others in run.json's units; a
// point as the decimal mark, to ten significant digits, empty for a figure not given.
inline constexpr double kSheetFieldScale[] = {1, 1000, 1, 1, 1};
std::vector<std::string> sheetTexts(const run::MotorSheet& sheet);
// The fields' texts read back (a point or a comma as the decimal mark, empty for none). Throws
// std::invalid_argument naming the field ("the sheet's R (mΩ) must be a number above zero, not
// \"low\"") for a text that is not a number above zero.
run::MotorSheet sheetOfTexts(const std::vector<std::string>& texts,
                             const std::vector<std::string>& captions);

// "1234 W at 25,300 RPM" style peak text for the list, in the given units' plain numbers.
std::string peakText(const analysis::Peaks& peaks);

} // namespace curves
