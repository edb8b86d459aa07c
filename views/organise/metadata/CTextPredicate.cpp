/*
 * Decides whether a text passes a filter: a null text passes, any other text fails when the inner
 * predicate or pattern is missing, and each class deletes what it was given.
 */
#include "views/organise/metadata/CTextPredicate.h"

#include "core/CStringObject.h"

CTextPredicateGuard::CTextPredicateGuard(CTextPredicate* innerPredicate) : inner(innerPredicate) {}

CTextPredicateGuard::~CTextPredicateGuard()
{
    delete inner;
}

bool CTextPredicateGuard::Matches(const char* text)
{
    if (text == nullptr)
        return true;
    return inner != nullptr && inner->Matches(text);
}

CContainsTextPredicate::CContainsTextPredicate(CStringObject* patternText) : pattern(patternText)
{
    if (pattern != nullptr)
        pattern->ToLower();
}

CContainsTextPredicate::~CContainsTextPredicate()
{
    delete pattern;
}

bool CContainsTextPredicate::Matches(const char* text)
{
    if (text == nullptr)
        return true;
    if (pattern == nullptr)
        return false;
    // Lowers a copy, so the caller's text keeps its case.
    CStringObject lowered(text);
    lowered.ToLower();
    return lowered.Contains(pattern);
}
