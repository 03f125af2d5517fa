/*
 * Switches the window between its idle and running looks, each function setting both lists, the
 * button caption and the status.
 */
#include "vocabulary/window.h"

namespace window {

void showRunOver(Window& window, const std::string& status, FieldsAfterRun fields) {
    window.setListEnabled(ListId::Combo2, true);
    window.setListEnabled(ListId::Combo1, true);
    window.setCommand1Caption(kCaptionStart);
    window.setLabel2Caption(status);
    // Blank also overwrites the controller settings in fields 4 to 8, including anything typed
    // there.
    if (fields == FieldsAfterRun::Blank)
        for (int i = 0; i < kFieldCount; ++i)
            window.setFieldText(i, kBlankField);
}

void showRunning(Window& window) {
    window.setListEnabled(ListId::Combo2, false);
    window.setListEnabled(ListId::Combo1, false);
    window.setCommand1Caption(kCaptionStop);
    window.setLabel2Caption(kStatusRunning);
}

} // namespace window
