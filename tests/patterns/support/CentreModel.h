// The smallest trained model the pattern tests need: one stage with one weak classifier that
// takes a centre brighter than its surroundings for the pattern (in the 24 x 24 window).
#pragma once

#include "patterns/CascadeStageRecord.h"

inline void CentreModel(CascadeStageRecord& stage)
{
    stage.weakCount = 1;
    stage.threshold = 0.5;
    WeakClassifierRecord& weak = stage.weak[0];
    weak.theta = 1.0;
    weak.alpha = 1.0;
    weak.parity = -1;
    weak.weight[0] = -1.0;
    weak.weight[1] = 9.0;
    SetModelRect(weak.rect[0], 1, 1, 24, 24);
    SetModelRect(weak.rect[1], 9, 9, 8, 8);
}
