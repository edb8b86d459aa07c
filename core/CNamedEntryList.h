// A breadcrumb list of a path: each entry names one component and keeps the path up to
// it, a note, an optional extra text and three values.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CStringObject;

class CNamedEntry : public CRootObject
{
public:
    CNamedEntry();
    CNamedEntry(const CNamedEntry&) = delete;
    CNamedEntry& operator=(const CNamedEntry&) = delete;
    ~CNamedEntry() override;

    virtual void SetNext(CNamedEntry* entry);
    virtual void SetValue(int32_t newValue);
    virtual void SetObject(void* newObject);
    virtual int32_t GetValue() const;
    virtual void* GetObject() const;
    virtual void SetName(CStringObject* newName);      // copies the text, deletes the string
    virtual const char* GetName() const;
    virtual CNamedEntry* GetNext() const;
    virtual bool IsMarker() const;
    virtual void SetPath(CStringObject* newPath);      // copies the text, deletes the string
    virtual const char* GetPathText() const;
    virtual void SetNote(const char* text);
    virtual const char* GetNoteText() const;
    virtual void SetSecondValue(int32_t value);
    virtual int32_t GetSecondValue() const;
    virtual void SetThirdValue(int32_t value);
    virtual int32_t GetThirdValue() const;
    virtual void SetExtraText(CStringObject* text);    // takes the string
    virtual const CStringObject* GetExtraText() const;

private:
    friend class CNamedEntryList;

    CNamedEntry* next = nullptr;
    int32_t value = 0;
    void* object = nullptr;
    CStringObject* name;        // owned
    CStringObject* path;        // owned
    CStringObject* extraText = nullptr;   // owned, or null
    bool marker = false;
    int32_t secondValue = 0;
    CStringObject* note;        // owned
    int32_t thirdValue = 0;
};

class CNamedEntryList : public CRootObject
{
public:
    static constexpr int32_t kPathSize = 1024;
    static constexpr int32_t kNoteSize = 512;

    CNamedEntryList() = default;
    CNamedEntryList(const CNamedEntryList&) = delete;
    CNamedEntryList& operator=(const CNamedEntryList&) = delete;
    ~CNamedEntryList() override;

    // Takes both strings (deleted whatever the outcome). False for a null name and when
    // the path would not fit its 1024-byte buffer (nothing is added then).
    virtual bool Add(CStringObject* extraText, CStringObject* name, int32_t value, void* object,
                     int32_t secondValue, int32_t thirdValue);
    virtual void AddUpMarker();
    virtual CNamedEntry* Iterate(bool first);
    virtual void Clear();
    virtual void SetNote(const char* text);   // cut to 511 bytes at a character boundary
    virtual const char* GetNote() const;
    virtual void SetSelected(int32_t value);
    virtual int32_t GetSelected() const;
    virtual const char* GetPath() const;
    virtual CStringObject* FindExtraText(int32_t secondValue) const;
    virtual void DeleteEntries();
    virtual void CutLastComponent();

private:
    CNamedEntry* Append(CNamedEntry* entry);

    CNamedEntry* first = nullptr;
    CNamedEntry* last = nullptr;
    CNamedEntry* iterationNext = nullptr;
    char path[kPathSize] = {};
    char note[kNoteSize] = {};
    int32_t selected = -1;
};
