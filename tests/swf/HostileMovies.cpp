#include "HostileMovies.h"

#include "MovieContent.h"
#include "MovieFixture.h"

namespace swftest {

namespace {

// A file with the smallest header: an empty stage rectangle, 12 frames per
// second, `frames` frames; no End tag unless the tags hold one.
Bytes Bare(const Bytes& tags, uint16_t frames) {
    Movie movie;
    movie.version = 10;
    movie.frame = Rect{0, 0, 0, 0, 0};
    movie.frameRate = 12 << 8;
    movie.frameCount = frames;
    movie.tags = tags;
    return File(movie);
}

// DefineSprite in a short tag header, its End tag left out when asked.
Bytes ShortSprite(uint16_t id, uint16_t frames, const Bytes& tags, bool end = true) {
    BitWriter w;
    w.U16(id).U16(frames).Raw(tags);
    if (end) w.Raw(End());
    return Tag(39, w.Take());
}

Bytes Repeat(const Bytes& part, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Witness(bool witness) {
    if (!witness) return {};
    return Concat({RectangleShape(900, Rect{0, 400, 0, 400, std::nullopt}, Color{255, 0, 0, 255}),
                   Place(Placement(60000).Of(900))});
}

}  // namespace

Bytes SelfPlacingSprite() {
    return Bare(Concat({ShortSprite(1, 1, Concat({Repeat(Place(Placement(1).Of(1)), 3), ShowFrame()})),
                        Place(Placement(1).Of(1)), ShowFrame()}),
                1);
}

std::vector<HostileMovie> HostileMovies(bool witness) {
    const Bytes square = RectangleShape(2, Rect{0, 200, 0, 200, std::nullopt}, Color{0, 0, 255, 255});
    std::vector<HostileMovie> movies;

    // The 53-byte file, and the same with the witness square.
    movies.push_back({"self_placing_sprite.swf",
                      witness ? Bare(Concat({ShortSprite(1, 1, Concat({Repeat(Place(Placement(1).Of(1)), 3), ShowFrame()})),
                                             Place(Placement(1).Of(1)), Witness(true), ShowFrame(), End()}),
                                     1)
                              : SelfPlacingSprite()});

    // The same sprite placing itself six times, deflated: about as small.
    {
        Movie movie;
        movie.version = 10;
        movie.frame = Rect{0, 0, 0, 0, 0};
        movie.frameRate = 12 << 8;
        movie.compressed = true;
        movie.tags = Concat({ShortSprite(1, 1, Concat({Repeat(Place(Placement(1).Of(1)), 6), ShowFrame()})),
                             Place(Placement(1).Of(1)), Witness(witness), ShowFrame(), End()});
        movies.push_back({"self_placing_sprite_compressed.swf", File(movie)});
    }

    // A sprite of two frames that places itself four times in the first:
    // every loop rebuilds the tree, so every frame would.
    movies.push_back({"self_placing_sprite_loop.swf",
                      Bare(Concat({ShortSprite(1, 2, Concat({Repeat(Place(Placement(1).Of(1)), 4), ShowFrame(), ShowFrame()})),
                                   Place(Placement(1).Of(1)), Witness(witness), ShowFrame(), ShowFrame(), ShowFrame(),
                                   End()}),
                           3)});

    // Sixteen sprites, each placing the next five times at one depth and a
    // square beside it, the last one only squares: nested, none of them
    // places itself.
    {
        Bytes tags = square;
        tags = Concat({tags, ShortSprite(116, 1, Concat({Place(Placement(1).Of(2)), Place(Placement(2).Of(2).At(200, 0)),
                                                         ShowFrame()}))});
        for (uint16_t id = 115; id >= 100; --id) {
            tags = Concat({tags, ShortSprite(id, 2, Concat({Repeat(Place(Placement(1).Of(uint16_t(id + 1))), 5),
                                                            Place(Placement(2).Of(2).At(0, 200)), ShowFrame(),
                                                            ShowFrame()}))});
        }
        movies.push_back({"nested_sprites.swf",
                          Bare(Concat({tags, Place(Placement(1).Of(100)), Witness(witness), ShowFrame(), ShowFrame(),
                                       End()}),
                               2)});
    }

    // A button whose records, in every state, place the button itself at
    // one depth eight times; a second button of both kinds of record.
    {
        std::vector<ButtonPart> parts(8);
        for (ButtonPart& part : parts) {
            part.states = 0x0F;
            part.character = 5;
            part.depth = 1;
        }
        std::vector<ButtonPart> old = parts;
        for (ButtonPart& part : old) part.character = 6;
        old.push_back({0x01, 2, 2, {}, {256, 256, 256, 256, 0, 0, 0, 0}});
        movies.push_back({"button_states.swf",
                          Bare(Concat({square, Button(34, 5, parts), Button(7, 6, old), Place(Placement(1).Of(5)),
                                       Place(Placement(2).Of(6)), Witness(witness), ShowFrame(), End()}),
                               1)});
    }

    // Clip layers: a sprite that places itself three times as a clip layer
    // over a square, and under it a chain of 3000 clip layers on the main
    // timeline, each masking everything above it.
    {
        const Bytes clipSprite = ShortSprite(
            1, 2,
            Concat({Repeat(Place(Placement(1).Of(1).Clips(3)), 3), Place(Placement(2).Of(2)), ShowFrame(), ShowFrame()}));
        Bytes chain;
        for (uint16_t depth = 10; depth < 3010; ++depth)
            chain = Concat({chain, Place(Placement(depth).Of(depth % 2 == 0 ? 2 : 1).Clips(65535))});
        movies.push_back({"clip_chain.swf",
                          Bare(Concat({square, clipSprite, Place(Placement(1).Of(1)), Place(Placement(2).Of(1).Clips(3)),
                                       Place(Placement(3).Of(2)), chain, Witness(witness), ShowFrame(), ShowFrame(),
                                       End()}),
                               2)});
    }
    return movies;
}

}  // namespace swftest
