// Carries the IPTC texts, the GPS texts, the copyright flag and the urgency from one
// image-information record into another (the import job uses it to keep what a record it
// already holds says when it has just read the file again).
#pragma once

struct ImageInfo;

class CImageInfoCopier
{
public:
    virtual ~CImageInfoCopier();

    // 0 when either record is null; otherwise copies the areas and returns 1. The date
    // created, the Exif fields, the thumbnail and the ICC profile are not copied.
    virtual int CopyIptcAndGps(const ImageInfo* source, ImageInfo* target);
};
