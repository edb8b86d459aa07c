/*
 * Finds a dialog's title number by scanning a constant table from the top. The comparison is exact
 * and case-sensitive, so "DialogAsk" does not match "dialogask".
 */
#include "ui/DialogTitles.h"

#include <cstring>

namespace {

struct DialogTitle {
    const char* name;
    int32_t text;
};

// The first match wins, so a repeated name would never reach its second entry. Numbers may repeat,
// as 274 does, and 0 is kept for "no title".
constexpr DialogTitle kDialogTitles[] = {
    {"dialogalert", 274},
    {"dialoglistnotice", 274},
    {"dialogask", 608},
    {"dialogrename", 829},
    {"dialogimageexport", 665},
    {"dialogemailaccounts", 199},
    {"dialogsettings", 1453},
    {"dialogassignimagestopattern", 1454},
    {"dialogconvertfts4", 1455},
    {"dialogconvertkeywords", 1137},
    {"dialogcopytovirtfolder", 1457},
    {"dialogcounting", 1458},
    {"dialogcreatepreviewimages", 1459},
    {"dialogcreateslideshow", 1460},
    {"dialogcreatethumbnails", 1461},
    {"dialogdatesortviewcalcnumimages", 1462},
    {"dialogdeletefiles", 1463},
    {"dialogdms", 1464},
    {"dialogdrives", 1465},
    {"dialogeditprograms", 1466},
    {"dialogemailrecipients", 1467},
    {"dialogimportvfolder", 1468},
    {"dialogmedien", 1469},
    {"dialogmetadata", 1470},
    {"dialogrearrangefolder", 1471},
    {"dialogstarthuesort", 1472},
    {"dialogtransparency", 1473},
    {"dialogupdate", 1474},
    {"dialogxmpiptcsettings", 1475},
};

}  // namespace

int32_t ui::DialogTitleText(const char* dialogName)
{
    // strcmp needs a valid string, so null is answered before the scan, with the same 0 as an
    // unknown name.
    if (!dialogName)
        return 0;
    for (const DialogTitle& title : kDialogTitles)
        if (std::strcmp(title.name, dialogName) == 0)
            return title.text;
    return 0;
}
