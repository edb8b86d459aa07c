// Two small writers that put a caller's prepared table rows (row markup with its cells, taken
// unchanged) between a fixed head and tail and write the result into an open file:
// CHtmlTableExport the HTML form that a spreadsheet program opens as a workbook,
// CXhtmlTableExport a strict XHTML page styled for three columns ("col1" to "col3").
#pragma once

#include "core/CRootObject.h"

class CBinaryFile;
class CObjectList;

class CHtmlTableExport : public CRootObject
{
public:
    // rows: a CObjectList of CStringObject rows, not owned.
    explicit CHtmlTableExport(CObjectList* rows);
    ~CHtmlTableExport() override;
    CHtmlTableExport(const CHtmlTableExport&) = delete;
    CHtmlTableExport& operator=(const CHtmlTableExport&) = delete;

    // False (and nothing written) without a file or rows; else head, rows, tail.
    virtual bool Write(CBinaryFile* file);

protected:
    CObjectList* rows;
    CObjectList* head;
    CObjectList* tail;
};

class CXhtmlTableExport : public CRootObject
{
public:
    explicit CXhtmlTableExport(CObjectList* rows);
    ~CXhtmlTableExport() override;
    CXhtmlTableExport(const CXhtmlTableExport&) = delete;
    CXhtmlTableExport& operator=(const CXhtmlTableExport&) = delete;

    virtual bool Write(CBinaryFile* file);

protected:
    CObjectList* rows;
    CObjectList* head;
    CObjectList* tail;
};
