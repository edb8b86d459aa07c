// Disposes of the items of an owning CPtrList whose items are root objects: each item is
// destroyed through its virtual destructor. Lists of other item types derive their own
// deleter and override DeleteItem.
#pragma once

class CObjectDeleter
{
public:
    CObjectDeleter() = default;
    CObjectDeleter(const CObjectDeleter&) = delete;
    CObjectDeleter& operator=(const CObjectDeleter&) = delete;
    virtual ~CObjectDeleter();

    // The item must point at a CRootObject (or a class derived from it); null is ignored.
    virtual void DeleteItem(void* item);
};
