// Where the pattern mode's settings (name field, stage slider, train and cancel) are on the
// screen. They lie in a panel in the right column (from x 500 of the main window's client area)
// below the pattern list, whose height follows the window: the panel is found in a screenshot
// by its name field, and each control is then where the view places it in the panel.
#pragma once

#include "ProgramFixture.h"

#include "patterns/USwitchableMusterkonfigurationView.h"

#include <utility>

namespace apptest {

struct PatternPanel {
    using View = USwitchableMusterkonfigurationView;
    int left = -1, top = -1;   // the panel's top-left corner on the screen; top -1: not found

    bool Found() const { return top >= 0; }
    // The middle of a control's place, on the screen.
    std::pair<int, int> Centre(const View::Place& place) const
    {
        return {left + place.x + place.width / 2, top + place.y + place.height / 2};
    }

    // The panel in `shot`, the main window's client area below its menu bar starting at
    // (`clientLeft`, `clientTop`): the name field (0x444444 on the panel's 0x383838) looked for
    // from the top in a column through it, below the shortest list (150 under the tab bar and the
    // view's caption).
    static PatternPanel In(const fs::path& shot, int clientLeft, int clientTop)
    {
        PatternPanel panel;
        panel.left = clientLeft + 500;
        const View::Place& field = View::kNameFieldPlace;
        const int x = panel.left + field.x + field.width / 2;
        const int from = clientTop + 32 + 26 + 150;
        const std::vector<int> column = PixelsOf("convert '" + shot.string() + "' -crop 1x800+" + std::to_string(x) +
                                                 "+" + std::to_string(from) + " +repage");
        int run = 0;
        for (size_t i = 0; i + 2 < column.size(); i += 3) {
            run = column[i] == 0x44 && column[i + 1] == 0x44 && column[i + 2] == 0x44 ? run + 1 : 0;
            if (run == field.height - 6) {   // not a line of the panel's group frames
                panel.top = from + int(i / 3) - run + 1 - field.y;
                return panel;
            }
        }
        return panel;
    }
};

}  // namespace apptest
