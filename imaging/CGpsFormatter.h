// Converts GPS positions between decimal degrees and degrees-minutes-seconds texts for the
// views that show or edit a position.
#pragma once

class CGpsFormatter
{
public:
    CGpsFormatter();
    virtual ~CGpsFormatter();

    // Decimal degrees of a text such as "N 48d 51m 23.45s": negative for 'S' (latitude) or
    // 'W' (longitude). A number separated from its letter by a blank ("48 d") is dropped.
    // Each out pointer may be null; the integer parts and the hemisphere letter go there.
    virtual double ParseDms(const char* text, int latitude, int* degrees, int* minutes, int* seconds,
                            char* hemisphere);
    // "%c %dd %dm %ds" of a decimal-degree text, in the formatter's own text area.
    virtual const char* Format(const char* decimalText, int latitude);
    // "%c %dd %dm %d.%02ds" of a decimal-degree text, rounded to the nearest hundredth of a
    // second, so that a text read with ParseDms and written back unchanged keeps its seconds.
    virtual const char* FormatRounded(const char* decimalText, int latitude);

private:
    char text[512];
};
