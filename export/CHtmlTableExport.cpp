#include "export/CHtmlTableExport.h"

#include "core/CBinaryFile.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"

#include <initializer_list>

namespace
{
CObjectList* Lines(std::initializer_list<const char*> lines)
{
    auto* list = new CObjectList();
    for (const char* line : lines)
        list->Add(new CStringObject(line), 0, 0);
    return list;
}

// Writes every line of the list, each followed by `separator`.
void WriteLines(CBinaryFile* file, CObjectList* lines, const char* separator)
{
    for (int32_t i = 0; i < lines->Count(); ++i) {
        file->WriteText(static_cast<CStringObject*>(lines->GetBySequence(i))->CStr());
        if (*separator)
            file->WriteText(separator);
    }
}

bool WriteTable(CBinaryFile* file, CObjectList* rows, CObjectList* head, CObjectList* tail, const char* separator)
{
    if (!file || !rows || rows->Count() <= 0)
        return false;
    WriteLines(file, head, separator);
    WriteLines(file, rows, "");   // rows bring their own line ends
    WriteLines(file, tail, separator);
    return true;
}
}  // namespace

CHtmlTableExport::CHtmlTableExport(CObjectList* rows)
    : rows(rows),
      head(Lines({"<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"",
                  "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"",
                  "xmlns=\"http://www.w3.org/TR/REC-html40\">",
                  "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                  "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
                  "<html>", "<head>", "<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" />",
                  "<style id=\"Classeur1_16681_Styles\">", "</style>", "</head>", "<body>",
                  "<div id=\"Classeur1_16681\" align=center x:publishsource=\"Excel\">",
                  "<table x:str border=0 cellpadding=0 cellspacing=0 width=100% style='border-collapse: collapse'>"})),
      tail(Lines({"</table>", "</div>", "</body>", "</html>"}))
{
}

CHtmlTableExport::~CHtmlTableExport()
{
    delete head;
    delete tail;
}

bool CHtmlTableExport::Write(CBinaryFile* file) { return WriteTable(file, rows, head, tail, "\r\n"); }

// The page declares UTF-8: the program's texts are UTF-8 throughout.
CXhtmlTableExport::CXhtmlTableExport(CObjectList* rows)
    : rows(rows),
      head(Lines({"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"DTD/xhtml1-strict.dtd\">\r\n",
                  "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\" lang=\"de\">\r\n",
                  "<head>\r\n",
                  "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n",
                  "<title></title>\r\n",
                  "<style type=\"text/css\">\r\n",
                  "body { font: 12px Verdana,Tahoma; background: #fff; }\r\n",
                  ".col1 { font: 12px Verdana,Tahoma; text-align: right; width:5%; }\r\n",
                  ".col2 { font: 12px Verdana,Tahoma; width:5%; }\r\n",
                  ".col3 { font: 12px Verdana,Tahoma; width:90%; }\r\n",
                  "</style>\r\n",
                  "</head>\r\n",
                  "<body>\r\n",
                  " <table>\r\n"})),
      tail(Lines({" </table>\r\n", "</body>\r\n", "</html>\r\n"}))
{
}

CXhtmlTableExport::~CXhtmlTableExport()
{
    delete head;
    delete tail;
}

bool CXhtmlTableExport::Write(CBinaryFile* file) { return WriteTable(file, rows, head, tail, ""); }
