/*
 * Configures a web server from the application object: port, catalogue and file types are set in
 * any case, while the document root and version text follow only when the application supplies
 * them.
 */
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
    if (application->GetProgramFolder())
        SetDocumentRoot(InProgramFolder(application, "server"));
    if (const char* version = application->GetVersionText())
        SetVersionText(version);
}

CImageServer::~CImageServer() { StopThreads(); }

std::string CImageServer::InProgramFolder(CApplicationBase* application, const char* name)
{
    std::string path = application && application->GetProgramFolder() ? application->GetProgramFolder() : "";
    if (path.empty())
        path = ".";
    // The fallback above guarantees a character for back(). "/opt/app" and "/opt/app/" both give
    // "/opt/app/server".
    if (path.back() != '/')
        path += '/';
    return path + name;
}

int32_t CImageServer::GetPreviewQuality() const
{
    return CPreviewJpegQuality().GetValue();
}
