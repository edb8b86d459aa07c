// The nine keywords added most recently (table lastkeywords, newest first) and the nine
// buttons that show them.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>
#include <memory>

class CMainCatalog;
class CObjectList;
class CStringObject;
class UButton;
struct DbConnection;

class CLastKeywordsList : public CRootObject
{
public:
    static constexpr int32_t kButtons = 9;

    explicit CLastKeywordsList(CMainCatalog* catalogue);
    ~CLastKeywordsList() override;

    virtual void SetButton(int32_t index, UButton* button);
    // True when the text is not empty; takes the text over.
    virtual bool IsUsable(int32_t index, CStringObject* text);
    // Remembers a non-empty keyword (an existing one, ignoring case, keeps its row and date);
    // takes the text over.
    virtual int Add(DbConnection* conn, int32_t typeOfList, CStringObject* text);
    // Reads the nine newest rows; with show, row i becomes the caption of button i (a button
    // without a row keeps its caption).
    virtual void Refresh(bool show);
    // Keeps only the nine newest rows, then reads them as Refresh does.
    virtual void TrimAndRefresh(bool show);

    CObjectList* GetRows() { return rows.get(); }

private:
    // Row i becomes the caption of button i.
    void ShowRows();

    CMainCatalog* catalogue;
    UButton* buttons[kButtons] = {};
    std::unique_ptr<CObjectList> rows;
};
