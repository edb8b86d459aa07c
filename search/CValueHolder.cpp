/*
 * Defines the integer holder's destructor out of line; nothing needs releasing.
 */
#include "search/CValueHolder.h"

CValueHolder::~CValueHolder() = default;
