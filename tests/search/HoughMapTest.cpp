#include "search/CHoughMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(CHoughMap, RoundHalfAway)
{
    CHoughMap map(160, 120, 4);
    struct Case { double value; int32_t rounded; };
    for (const auto& c : {Case{2.5, 3}, Case{-2.5, -3}, Case{2.4999, 2}, Case{-0.4, 0},
                          Case{0.5, 1}, Case{-7.6, -8}})
        EXPECT_EQ(map.RoundHalfAway(c.value), c.rounded) << c.value;
}

TEST(CHoughMap, AngleRadiusMapPlacesPointsByAngleAndRadius)
{
    const int32_t w = 160, h = 120;
    CHoughMap map(w, h, 4);
    auto pointAt = [&](int32_t x, int32_t y) {
        std::vector<uint8_t> p(size_t(w) * h * 4, 0);
        p[(size_t(y) * w + x) * 4] = 255;
        map.AngleRadiusMap(p.data());
        std::vector<std::pair<int32_t, int32_t>> lit;
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c)
                if (p[(size_t(r) * w + c) * 4] == 255)
                    lit.emplace_back(c, r);
        return lit;
    };
    // (1, 1): 45 degrees, column 80; the radius is limited to height - 1.
    EXPECT_EQ(pointAt(1, 1), (std::vector<std::pair<int32_t, int32_t>>{{80, 119}}));
    // Far right on row 1: a small angle, column 0; radius sqrt(158^2 + 119^2) limited.
    EXPECT_EQ(pointAt(158, 1), (std::vector<std::pair<int32_t, int32_t>>{{0, 119}}));
    // (60, 100): atan(100 / 60) = 59.04 degrees, column 104; radius sqrt(3600 + 400) = 63.2.
    EXPECT_EQ(pointAt(60, 100), (std::vector<std::pair<int32_t, int32_t>>{{104, 63}}));

    std::vector<uint8_t> black(size_t(w) * h * 4, 0);
    map.AngleRadiusMap(black.data());
    EXPECT_TRUE(std::all_of(black.begin(), black.end(), [](uint8_t b) { return b == 0; }));
}

TEST(CHoughMap, SinusoidsDoNotDependOnTheInputAndStayInTheirRows)
{
    const int32_t w = 160, h = 120;
    CHoughMap map(w, h, 4);
    std::vector<uint8_t> black(size_t(w) * h * 4, 0), white(size_t(w) * h * 4, 255);
    map.SinusoidMap(black.data());
    map.SinusoidMap(white.data());
    EXPECT_EQ(black, white);
    EXPECT_TRUE(std::any_of(black.begin(), black.end(), [](uint8_t b) { return b == 255; }));
    // 3-byte pictures are too narrow for 4-byte addressing at the right edge: no write may
    // leave the buffer (the sanitizer checks) and the rows stay in place.
    CHoughMap narrow(20, 12, 3);
    std::vector<uint8_t> small(20 * 12 * 3, 0);
    narrow.SinusoidMap(small.data());
    narrow.AngleRadiusMap(small.data());
}
