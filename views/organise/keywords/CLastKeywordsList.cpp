/*
 * Stores recently used keywords and puts them on buttons. Add writes through the caller's
 * connection, while Refresh and TrimAndRefresh open their own, read the rows and, if asked, let
 * ShowRows set the captions. Buttons must be registered with SetButton before that, because only
 * registered ones get a caption. Without a catalogue nothing is read or written.
 */
#include "views/organise/keywords/CLastKeywordsList.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "ui/UButton.h"

CLastKeywordsList::CLastKeywordsList(CMainCatalog* catalogue) : catalogue(catalogue), rows(new CObjectList()) {}

CLastKeywordsList::~CLastKeywordsList() = default;

void CLastKeywordsList::SetButton(int32_t index, UButton* button)
{
    if (index >= 0 && index < kButtons) buttons[index] = button;
}

bool CLastKeywordsList::IsUsable(int32_t, CStringObject* text)
{
    std::unique_ptr<CStringObject> owned(text);
    return text && text->CStr() && text->CStr()[0];
}

int CLastKeywordsList::Add(DbConnection* conn, int32_t typeOfList, CStringObject* text)
{
    std::unique_ptr<CStringObject> owned(text);
    // The catalogue gets a copy, since the text taken over is deleted on return.
    if (catalogue && text && text->CStr() && text->CStr()[0])
        catalogue->AddLastKeyword(conn, typeOfList, new CStringObject(text->CStr()));
    return 0;
}

void CLastKeywordsList::Refresh(bool show)
{
    if (!catalogue) return;
    if (CScopedConnection conn(catalogue); conn) catalogue->ListLastKeywords(conn.get(), rows.get());
    if (show) ShowRows();
}

void CLastKeywordsList::TrimAndRefresh(bool show)
{
    if (!catalogue) return;
    // One connection for both (opening one reads the catalogue's whole schema); the delete
    // commits on its own, and the rows are read also when it could not run.
    if (CScopedConnection conn(catalogue); conn) {
        // Of 12 rows the three oldest go. Rows of equal date are ranked by id, so the cut is
        // definite. The 9 has to match kButtons.
        catalogue->ExecuteStatement(conn.get(), "DELETE FROM lastkeywords WHERE id NOT IN ( SELECT id FROM (SELECT "
                                                "id FROM lastkeywords ORDER BY datum DESC, id DESC LIMIT 9) );");
        catalogue->ListLastKeywords(conn.get(), rows.get());
    }
    if (show) ShowRows();
}

void CLastKeywordsList::ShowRows()
{
    int32_t value = 0, extra = 0;
    CRootObject* item = rows->IterateWithValue(true, &value, &extra);
    for (int32_t i = 0; i < kButtons && item; ++i, item = rows->IterateWithValue(false, &value, &extra)) {
        auto* keyword = static_cast<CStringObject*>(item);
        // A skipped row still uses up its button, so row i and button i stay in step.
        if (!buttons[i] || !keyword->CStr() || !keyword->CStr()[0]) continue;
        buttons[i]->SetText(keyword->CStr());
        buttons[i]->Invalidate(true);
    }
}
