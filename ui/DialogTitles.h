// The title bar text of each dialog of the program, by the dialog's name.
#pragma once

#include <cstdint>

namespace ui {

// The language text of the title of the dialog with that name ("dialogsettings"), 0 for a
// name without a title.
int32_t DialogTitleText(const char* dialogName);

}  // namespace ui
