/*
 * Stores the parameters of the vote and deletes the feature on destruction only if it is owned.
 */
#include "patterns/CWeakClassifier.h"

CWeakClassifier::CWeakClassifier(CRectFeature* feature, double theta, double alpha, bool parity, bool ownsFeature)
    : parity(parity ? 1 : 0), theta(theta), alpha(alpha), feature(feature), ownsFeature(ownsFeature)
{
}

CWeakClassifier::~CWeakClassifier()
{
    if (ownsFeature)
        delete feature;
}
