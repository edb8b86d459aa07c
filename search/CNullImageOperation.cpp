/*
 * Provides an operation whose Apply ignores both its arguments.
 */
#include "search/CNullImageOperation.h"

CNullImageOperation::~CNullImageOperation() = default;

void CNullImageOperation::Apply(uint8_t*, int32_t)
{
}
