// The program's picture server: a CWebServer that serves the "server" web folder beside the
// program and the catalogue's pictures, and names the program's version in its answers.
#pragma once

#include "webserver/core/CWebServer.h"

class CApplicationBase;
class CFileTypeRegistry;
class CMainCatalog;

class CImageServer : public CWebServer
{
public:
    CImageServer(CApplicationBase* application, CMainCatalog* catalogue, CFileTypeRegistry* fileTypes);

    // The quality of the program's level when the preview is made: 60, 75 or 90.
    int32_t GetPreviewQuality() const override;
};
