#pragma once
// What the renderer needs of the live-movie player: a start that may fail,
// frame brackets, and the counts of movies and snapshots still waiting. The
// renderer runs without live movies when the start fails. NullMoviePlayer is
// the player used while no movie kit is built in: the renderer does not start
// it and says once, at INFO, that live movies are not available. A layer
// above that has a player registers its maker at start-up
// (RegisterMoviePlayer); the renderer then starts that one instead.

#include <cstdint>
#include <memory>

namespace zavra::render {

class MoviePlayerBridge {
public:
    virtual ~MoviePlayerBridge() = default;
    // False for the stand-in used while no movie kit is built in, whose
    // start is not even tried.
    virtual bool IsBuiltIn() const { return true; }
    // True when the player started.
    virtual bool Init(bool threaded) = 0;
    virtual bool IsInitialized() const = 0;
    // Called last in the renderer's frame start, with the frame size.
    virtual void BeginFrame(int32_t width, int32_t height) = 0;
    // Called first in the renderer's frame end.
    virtual void EndFrame() = 0;
    // The framebuffer or the frame size changed under the player.
    virtual void UpdateRenderTarget(int32_t width, int32_t height) = 0;
    // Movies waiting to be created and snapshots waiting to be rendered.
    virtual int32_t GetPendingMovies() const = 0;
    virtual int32_t GetPendingSnapshots() const = 0;
    // Advances and draws the movie of a movie draw command into the bound
    // framebuffer; the GL state is left changed.
    virtual void DrawMovie(void* movie) = 0;
};

// Makes the player the renderer starts; null goes back to NullMoviePlayer.
using MoviePlayerMaker = std::unique_ptr<MoviePlayerBridge> (*)();
void RegisterMoviePlayer(MoviePlayerMaker maker);

class NullMoviePlayer final : public MoviePlayerBridge {
public:
    bool IsBuiltIn() const override { return false; }
    bool Init(bool) override { return false; }
    bool IsInitialized() const override { return false; }
    void BeginFrame(int32_t, int32_t) override {}
    void EndFrame() override {}
    void UpdateRenderTarget(int32_t, int32_t) override {}
    int32_t GetPendingMovies() const override { return 0; }
    int32_t GetPendingSnapshots() const override { return 0; }
    void DrawMovie(void*) override {}
};

}  // namespace zavra::render
