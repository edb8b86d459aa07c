// The compaction's processing objects.
#include "import/CObjectProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Returns false on purpose, so a true from the forwarder cannot have come from here.
class CountingProcessor : public CObjectProcessor
{
public:
    bool Process(CRootObject* object) override
    {
        ++calls;
        lastObject = object;
        return false;
    }
    int calls = 0;
    // Starts as a non-null marker, never dereferenced, so finding null later proves that Process
    // ran and was handed null.
    CRootObject* lastObject = reinterpret_cast<CRootObject*>(1);
};

TEST(ObjectProcessorTest, ForwardingHandsOnToTheObjectsOwnProcessingAndAlwaysSucceeds)
{
    CForwardingProcessor forwarding(7);
    EXPECT_EQ(forwarding.GetValue(), 7);
    CountingProcessor inner;
    // Here the processor is itself the object being processed.
    EXPECT_TRUE(forwarding.Process(&inner)) << "true although the inner processor said false";
    EXPECT_EQ(inner.calls, 1);
    EXPECT_EQ(inner.lastObject, nullptr);
    EXPECT_TRUE(forwarding.Process(nullptr));
    CRootObject plain;
    EXPECT_TRUE(forwarding.Process(&plain)) << "an object without processing of its own";
    CEmptyProcessor empty;
    EXPECT_TRUE(forwarding.Process(&empty));
    // Still 1 from the forwarding call: the empty processor left the object's own Process alone.
    EXPECT_EQ(inner.calls, 1);
}
}  // namespace
