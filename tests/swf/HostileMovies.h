#pragma once

// Crafted SWF files that would make the movie player do unbounded work:
// sprites and buttons that place themselves, or each other, again and again
// at one depth (each placement rebuilds the whole tree below it, so the
// work grows as the count to the power of the nesting), looping sprites that
// do it again every frame, and deep chains of clip layers. Written from the
// file format with the test-side SWF writer. They are kept as the movie
// player fuzz target's saved crashes (tests/swf/fuzz/player/crashes).

#include "SwfWriter.h"

#include <string>
#include <vector>

namespace swftest {

struct HostileMovie {
    std::string name;  // the file name in the crashes folder
    Bytes file;
};

// With `witness`, each file also shows a 400 x 400 twips red square
// (character 900) at depth 60000 of the main timeline, placed after the
// hostile content in the same frame: what a bounded player still draws.
std::vector<HostileMovie> HostileMovies(bool witness);

// The smallest of them, 53 bytes: a sprite whose one frame places itself
// three times at depth 1, placed once on the main timeline.
Bytes SelfPlacingSprite();

}  // namespace swftest
