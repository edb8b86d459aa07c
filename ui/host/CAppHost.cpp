/*
 * Builds paths in the user's data folder and turns a dragged screen point into a column width.
 */
#include "ui/host/CAppHost.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"

#include <filesystem>

std::string CAppHost::InUserDataFolder(CApplicationBase* application, const char* name)
{
    CAppHost* host = From(application);
    const char* folder = host ? host->GetUserDataFolder() : nullptr;
    if (!folder || !*folder || !name)
        return {};
    return (std::filesystem::path(folder) / name).string();
}

int32_t CAppHost::ClientXOfScreenPoint(HWND window, int32_t screenPoint)
{
    // The halves are read unsigned: a point 100 left of the origin arrives as 65436, and with the
    // client area at screen x 0 the correction below gives -100.
    POINT point{int32_t(uint16_t(screenPoint & 0xFFFF)), int32_t(uint16_t((screenPoint >> 16) & 0xFFFF))};
    ScreenToClient(window, &point);
    int32_t x = point.x;
    if (x > 20000) x -= 65536;   // a 16-bit coordinate left of the primary monitor
    return x;
}

bool CAppHost::DragColumnWidth(CBoundedCounter* column, HWND window, int32_t screenPoint)
{
    if (!column) return false;
    const int32_t x = ClientXOfScreenPoint(window, screenPoint);
    const int32_t width = x < kMinimumColumnWidth ? kMinimumColumnWidth : x;
    // The width is compared after being raised to the minimum, and an unchanged one posts no new
    // layout.
    if (column->Get() == width) return false;
    column->Set(width);
    if (g_controler) g_controler->Post(bus::kRelayout, 0, 0, 0);
    return true;
}
