#include "webserver/CImageServer.h"

#include "ui/CApplicationBase.h"
#include "views/browse/sidepanel/CPreviewJpegQuality.h"

#include <string>

CImageServer::CImageServer(CApplicationBase* application, CMainCatalog* catalogue, CFileTypeRegistry* fileTypes)
{
    SetPort(80);
    SetCatalogue(catalogue);
    SetFileTypeRegistry(fileTypes);
    if (!application)
        return;
    if (const char* folder = application->GetProgramFolder())
        SetDocumentRoot(std::string(folder) + "/server");
    if (const char* version = application->GetVersionText())
        SetVersionText(version);
}

int32_t CImageServer::GetPreviewQuality() const
{
    return CPreviewJpegQuality().GetValue();
}
