#pragma once

#include "swf/reader/Records.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace xvg {
class Stream;
}

namespace xvg::swf {

// A surface filter of a placement; `kind` is the filter id as read. Fixed
// fields hold their 16.16 or 8.8 values as floats.
class FILTER {
public:
    explicit FILTER(uint8_t id) : kind(id) {}
    virtual ~FILTER() = default;

    uint8_t kind;
};

class DROPSHADOWFILTER : public FILTER {
public:
    DROPSHADOWFILTER() : FILTER(0) {}
    RGBA color;
    float blurX = 0, blurY = 0, angle = 0, distance = 0;
    float strength = 0;
    bool innerShadow = false, knockout = false, compositeSource = false;
    uint8_t passes = 0;
};

class BLURFILTER : public FILTER {
public:
    BLURFILTER() : FILTER(1) {}
    float blurX = 0, blurY = 0;
    uint8_t passes = 0;
};

class GLOWFILTER : public FILTER {
public:
    GLOWFILTER() : FILTER(2) {}
    RGBA color;
    float blurX = 0, blurY = 0;
    float strength = 0;
    bool innerGlow = false, knockout = false, compositeSource = false;
    uint8_t passes = 0;
};

class BEVELFILTER : public FILTER {
public:
    BEVELFILTER() : FILTER(3) {}
    RGBA shadowColor;
    RGBA highlightColor;
    float blurX = 0, blurY = 0, angle = 0, distance = 0;
    float strength = 0;
    bool innerShadow = false, knockout = false, compositeSource = false, onTop = false;
    uint8_t passes = 0;
};

class GRADIENTGLOWFILTER : public FILTER {
public:
    GRADIENTGLOWFILTER() : FILTER(4) {}
    uint8_t numColors = 0;
    std::vector<RGBA> colors;
    std::vector<uint8_t> ratios;
    float blurX = 0, blurY = 0, angle = 0, distance = 0;
    float strength = 0;
    bool innerShadow = false, knockout = false, compositeSource = false, onTop = false;
    uint8_t passes = 0;

protected:
    explicit GRADIENTGLOWFILTER(uint8_t id) : FILTER(id) {}
};

class CONVOLUTIONFILTER : public FILTER {
public:
    CONVOLUTIONFILTER() : FILTER(5) {}
    uint8_t matrixX = 0, matrixY = 0;
    std::vector<float> matrix;
    float divisor = 0, bias = 0;
    bool clamp = false, preserveAlpha = false;
    RGBA defaultColor;
};

class COLORMATRIXFILTER : public FILTER {
public:
    COLORMATRIXFILTER() : FILTER(6) {}
    // Row by row.
    float matrix[20] = {};
};

class GRADIENTBEVELFILTER : public GRADIENTGLOWFILTER {
public:
    GRADIENTBEVELFILTER() : GRADIENTGLOWFILTER(7) {}
};

// One filter; none for an unknown id, in which case only the id is consumed.
std::unique_ptr<FILTER> ReadFilter(Stream& stream);

// A count byte and that many filters in file order; unknown ids leave empty
// entries.
std::vector<std::unique_ptr<FILTER>> ReadFilterList(Stream& stream);

}  // namespace xvg::swf
