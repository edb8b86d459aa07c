// The program's picture server: a CWebServer that serves the "server" web folder beside the
// program and the catalogue's pictures, and names the program's version in its answers.
#pragma once

#include "webserver/core/CWebServer.h"

#include <string>

class CApplicationBase;
class CFileTypeRegistry;
class CMainCatalog;

class CImageServer final : public CWebServer
{
public:
    CImageServer(CApplicationBase* application, CMainCatalog* catalogue, CFileTypeRegistry* fileTypes);
    // The server's threads end before this object goes: they call GetPreviewQuality.
    ~CImageServer() override;

    // A file or folder shipped in the program's folder, joined with one separator (the
    // program's folder ends with its separator already); "./name" without a program.
    static std::string InProgramFolder(CApplicationBase* application, const char* name);

    // The quality of the program's level when the preview is made: 60, 75 or 90.
    int32_t GetPreviewQuality() const override;
};
