#include "platform/linux/AudioMixer.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace zavra::platform {

namespace {

struct Output {
    // Guards `device` and the attaching and detaching; the source table is
    // guarded by SDL's device lock, which the audio thread holds while mixing.
    std::mutex mutex;
    SDL_AudioDeviceID device = 0;
    uint64_t nextId = 1;
    std::map<uint64_t, AudioMixer::Source> sources;
};

Output& TheOutput() {
    static Output output;
    return output;
}

void Mix(void* userdata, Uint8* stream, int length) {
    auto* output = static_cast<Output*>(userdata);
    auto* mix = reinterpret_cast<float*>(stream);
    const int frames = length / int(sizeof(float) * AudioMixer::kChannels);
    std::fill(mix, mix + size_t(frames) * AudioMixer::kChannels, 0.0f);
    for (auto& [id, source] : output->sources) source(mix, frames);
    for (int i = 0; i < frames * AudioMixer::kChannels; ++i) mix[i] = std::clamp(mix[i], -1.0f, 1.0f);
}

bool OpenDevice(Output& output, std::string& error) {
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

uint64_t AudioMixer::Attach(Source source, std::string& error) {
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    if (output.device == 0 && !OpenDevice(output, error)) return 0;
    const uint64_t id = output.nextId++;
    SDL_LockAudioDevice(output.device);
    output.sources.emplace(id, std::move(source));
    SDL_UnlockAudioDevice(output.device);
    return id;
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

}  // namespace zavra::platform
