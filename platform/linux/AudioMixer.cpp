#include "platform/linux/AudioMixer.h"

#include <SDL.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "foundation/StringFormat.h"

namespace zavra::platform {

namespace {

struct Output {
    // Guards `device` and the attaching and detaching; the source table is
    // guarded by SDL's device lock, which the audio thread holds while mixing.
    std::mutex mutex;
    SDL_AudioDeviceID device = 0;
    // Opening failed once: there is no sound output for the process.
    bool unavailable = false;
    uint64_t nextId = 1;
    std::map<uint64_t, AudioMixer::Source> sources;

    struct Late {
        std::thread thread;
        std::shared_ptr<const std::atomic<bool>> ended;
    };
    // Guards `late`, the threads given to JoinLater and not joined yet.
    std::mutex lateMutex;
    std::vector<Late> late;

    ~Output() {
        std::vector<Late> left;
        {
            std::lock_guard lock(lateMutex);
            left.swap(late);
        }
        for (Late& thread : left) thread.thread.join();
    }
};

Output& TheOutput() {
    static Output output;
    return output;
}

// Set by StopForExit, which may run in a signal handler: it takes no lock,
// so the mixing checks the flag itself, and says while it runs the sources
// (the audio thread's id; 0 between two buffers).
std::atomic<bool> stoppedForExit{false};
std::atomic<pid_t> mixingThread{0};
// How long StopForExit waits for a mixing under way to end.
constexpr int kStopWaitMilliseconds = 1000;

pid_t ThisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void Mix(void* userdata, Uint8* stream, int length) {
    auto* output = static_cast<Output*>(userdata);
    auto* mix = reinterpret_cast<float*>(stream);
    const int frames = length / int(sizeof(float) * AudioMixer::kChannels);
    std::fill(mix, mix + size_t(frames) * AudioMixer::kChannels, 0.0f);
    // Said before the flag is read: StopForExit sets the flag before it
    // reads this, so either the sources do not run or it waits for them.
    mixingThread.store(ThisThread());
    if (!stoppedForExit.load()) {
        for (auto& [id, source] : output->sources) source(mix, frames);
        for (int i = 0; i < frames * AudioMixer::kChannels; ++i) mix[i] = std::clamp(mix[i], -1.0f, 1.0f);
    }
    mixingThread.store(0);
}

// ALSA's error handler, which SDL's ALSA driver leaves writing to stderr.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Installs a handler that drops ALSA's messages, in the copy of the library
// that SDL loads (the same one: a library is loaded once per process). The
// library stays loaded, so the handler stays in place.
void SilenceSoundLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr) return;
        using SetHandler = int (*)(AlsaErrorHandler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&IgnoreAlsaError);
    });
}

bool OpenDevice(Output& output, std::string& error) {
    SilenceSoundLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = AudioMixer::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioMixer::kChannels;
    want.samples = 1024;
    want.callback = Mix;
    want.userdata = &output;
    output.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (output.device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(output.device, 0);
    return true;
}

}  // namespace

uint64_t AudioMixer::Attach(Source source) {
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    if (output.unavailable || stoppedForExit.load()) return 0;
    std::string error;
    if (output.device == 0 && !OpenDevice(output, error)) {
        output.unavailable = true;
        Log(kLogWarn, kLogTagCore, StringFormat("No sound output, sounds are not played: '%s'", error));
        return 0;
    }
    const uint64_t id = output.nextId++;
    SDL_LockAudioDevice(output.device);
    output.sources.emplace(id, std::move(source));
    SDL_UnlockAudioDevice(output.device);
    return id;
}

void AudioMixer::ThreadEnds() { SDL_TLSCleanup(); }

void AudioMixer::JoinLater(std::thread thread, std::shared_ptr<const std::atomic<bool>> ended) {
    if (ended->load()) {
        thread.join();
        return;
    }
    Output& output = TheOutput();
    std::vector<Output::Late> done;
    {
        std::lock_guard lock(output.lateMutex);
        for (auto it = output.late.begin(); it != output.late.end();) {
            if (it->ended->load()) {
                done.push_back(std::move(*it));
                it = output.late.erase(it);
            } else {
                ++it;
            }
        }
        output.late.push_back({std::move(thread), std::move(ended)});
    }
    // Only their end is left to them.
    for (Output::Late& thread : done) thread.thread.join();
}

void AudioMixer::Detach(uint64_t id) {
    if (id == 0) return;
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    if (output.device == 0) return;
    SDL_LockAudioDevice(output.device);
    output.sources.erase(id);
    const bool last = output.sources.empty();
    SDL_UnlockAudioDevice(output.device);
    if (last) {
        // Closed when nothing plays, so the next sound opens the driver anew.
        SDL_CloseAudioDevice(output.device);
        output.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioMixer::StopForExit() {
    stoppedForExit.store(true);
    // A mixing that started before the flag was set may still run sources;
    // the next one writes silence only.
    const pid_t self = ThisThread();
    for (int waited = 0; waited < kStopWaitMilliseconds; ++waited) {
        const pid_t mixing = mixingThread.load();
        if (mixing == 0 || mixing == self) break;
        timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace zavra::platform
