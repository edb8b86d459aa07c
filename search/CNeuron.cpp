/*
 * Multiplies the stored input by a weight that starts at 1.
 */
#include "search/CNeuron.h"

CNeuron::~CNeuron() = default;

float CNeuron::Compute()
{
    output = input * weight;
    return output;
}
