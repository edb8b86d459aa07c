/*
 * Holds the quality fixed from construction, so one encoding uses one value.
 */
#include "views/browse/sidepanel/CPreviewJpegQuality.h"

#include "imaging/PreviewQuality.h"

CPreviewJpegQuality::CPreviewJpegQuality() : quality(preview_quality::JpegQuality()) {}

int32_t CPreviewJpegQuality::GetValue() { return quality; }
