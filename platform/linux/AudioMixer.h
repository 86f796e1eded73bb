#pragma once
// The process's one sound output: an SDL audio device (32-bit float stereo
// at 48 kHz) open while at least one source is attached, whose audio thread
// sums what every attached source gives. Players attach a source per loaded
// sound; several players thus sound at once on every driver, also on the
// drivers that offer a single device (dummy, disk).
//
// Sources run on SDL's audio thread and add their samples into the buffer
// they are given. Attach and Detach are for the players' thread; Detach
// returns only when the source is not running and will not run again.
//
// Without a sound output (no device, no driver) the mixer says so once, as
// a warning, and from then on refuses every source at once: the players
// skip their sounds quietly (a movie plays silent), and the sound library
// is not asked again, so it has no reason to write its own complaints
// either. The sound library's own error messages (ALSA writes them to
// stderr) are silenced anyway: the mixer reports what went wrong.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace zavra::platform {

class AudioMixer {
public:
    static constexpr int32_t kSampleRate = 48000;
    static constexpr int kChannels = 2;
    // Adds `frames` stereo frames into `mix`.
    using Source = std::function<void(float* mix, int frames)>;

    // Attaches a source, opening the device first when needed; 0 when
    // there is no sound output.
    static uint64_t Attach(Source source);
    static void Detach(uint64_t id);
    // For a process that ends at once without its destructors: once this
    // returns, the audio thread runs no source any more (it mixes silence),
    // and every later Attach is refused. Atomics and system calls only, so
    // a signal handler may call it, also on a thread that holds any lock. On
    // the audio thread itself (a source that faulted) it does not wait for
    // the mixing to end, nor longer than a second for a mixing that does
    // not end (a source waiting for the caller).
    static void StopForExit();
    // For a thread of our own that called Attach or Detach, as it ends:
    // frees what the sound library keeps for the thread (its error text),
    // which it frees by itself only for threads it made.
    static void ThreadEnds();
    // Takes a thread that its player no longer waits for and that may still
    // attach and detach a source (an opening let go while the file was read):
    // joined at once when `ended` is set (as the thread's last step), else by
    // a later call once it is, and at the latest as the mixer goes at exit,
    // before anything it may use goes.
    static void JoinLater(std::thread thread, std::shared_ptr<const std::atomic<bool>> ended);
};

}  // namespace zavra::platform
