// Tests on a text for the organising views' filters: the abstract predicate, a guard that lets
// a missing text pass and otherwise asks an inner predicate, and a case-insensitive "contains".
#pragma once

#include "core/CRootObject.h"

class CStringObject;

class CTextPredicate : public CRootObject
{
public:
    virtual bool Matches(const char* text) = 0;
};

class CTextPredicateGuard : public CTextPredicate
{
public:
    // Takes the inner predicate over.
    explicit CTextPredicateGuard(CTextPredicate* inner);
    ~CTextPredicateGuard() override;
    CTextPredicateGuard(const CTextPredicateGuard&) = delete;
    CTextPredicateGuard& operator=(const CTextPredicateGuard&) = delete;

    // A null text matches; otherwise the inner predicate decides (no inner one: no match).
    bool Matches(const char* text) override;

private:
    CTextPredicate* inner;
};

class CContainsTextPredicate : public CTextPredicate
{
public:
    // Takes the pattern over and lower-cases it.
    explicit CContainsTextPredicate(CStringObject* pattern);
    ~CContainsTextPredicate() override;
    CContainsTextPredicate(const CContainsTextPredicate&) = delete;
    CContainsTextPredicate& operator=(const CContainsTextPredicate&) = delete;

    // A null text matches; otherwise whether the lower-cased text holds the pattern.
    bool Matches(const char* text) override;

private:
    CStringObject* pattern;
};
