/*
 * Casts the untyped item to CRootObject so that its virtual destructor runs.
 */
#include "core/CObjectDeleter.h"

#include "core/CRootObject.h"

CObjectDeleter::~CObjectDeleter() = default;

void CObjectDeleter::DeleteItem(void* item)
{
    delete static_cast<CRootObject*>(item);
}
