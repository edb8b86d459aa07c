// Small processing objects that belong to the catalogue compaction: a processor takes one
// object at a time. The program builds no instance of them yet; they keep their place so
// that code which hands objects to a processor has the interface.
//
// CObjectProcessor: the interface, one operation after the root's.
// CForwardingProcessor: keeps an int value; hands each object on to the object's own
//   processing (for an object that is itself a processor: its Process, with no object) and
//   always reports success.
// CEmptyProcessor: a root object with no operations of its own.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CObjectProcessor : public CRootObject
{
public:
    // True when the object was processed.
    virtual bool Process(CRootObject* object) = 0;
};

class CForwardingProcessor : public CObjectProcessor
{
public:
    explicit CForwardingProcessor(int32_t value);
    // True in every case; a null object is passed over.
    bool Process(CRootObject* object) override;
    int32_t GetValue() const { return value; }

private:
    int32_t value;
};

class CEmptyProcessor : public CRootObject
{
public:
    CEmptyProcessor();

private:
    void Initialise();
};
