// Redraws a picture as a map in polar coordinates (angle and radius as seen from the lower
// left corner) and draws the family of sinusoids rho = cos(theta) + y sin(theta). Works in
// place on a caller's buffer of the geometry given at construction; meant for 160 x 120.
#pragma once

#include <cstdint>

class CHoughMap
{
public:
    CHoughMap(int32_t width, int32_t height, int32_t bytesPerPixel);
    virtual ~CHoughMap();

    virtual uint8_t* AngleRadiusMap(uint8_t* pixels);
    // The input is not read.
    virtual uint8_t* SinusoidMap(uint8_t* pixels);
    // Nearest integer, halves away from zero.
    virtual int32_t RoundHalfAway(double value);

private:
    // Sets channels 0-2 of the 4-byte pixel (column, row) of `map`, when it lies in the row.
    void SetPoint(uint8_t* map, int32_t column, int32_t row) const;

    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    int32_t rowStride;
};
