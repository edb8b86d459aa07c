#include "import/CObjectProcessor.h"

CForwardingProcessor::CForwardingProcessor(int32_t valueIn) : value(valueIn)
{
}

bool CForwardingProcessor::Process(CRootObject* object)
{
    // An object's own processing is its first operation beyond the root's; of the objects
    // the program has, only processors have one.
    if (auto* processor = dynamic_cast<CObjectProcessor*>(object))
        processor->Process(nullptr);
    return true;
}

CEmptyProcessor::CEmptyProcessor()
{
    Initialise();
}

void CEmptyProcessor::Initialise()
{
    // Nothing to prepare: the object carries no state.
}
