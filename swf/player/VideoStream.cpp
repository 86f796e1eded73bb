/*
 * Picks the compressed frame a video should show and decodes its way there. Show finds the nearest
 * stored frame at or before the number asked for, walks back to a key frame, and feeds the decoder
 * from there or from where it last stopped. `decoded_` carries that position from call to call, so
 * a long way can be covered in several calls. The decoder is made on the first request that finds
 * a frame, and the last good picture stays on show whenever nothing new can be decoded.
 */
#include "swf/player/VideoStream.h"

#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "swf/video/DEFINEVIDEOSTREAM.h"

#include <optional>

namespace xvg::player {

namespace {

// Sorenson H.263: after the 17-bit start code, 5 bits of version and 8 of
// temporal reference, a 3-bit size code (0 and 1 add a custom size of 8 or
// 16 bits a side), then the picture type: 0 intra, 1 inter, 2 disposable.
bool IsSorensonKeyFrame(const std::vector<uint8_t>& data) {
    size_t bit = 0;
    const auto read = [&](int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit) {
            const size_t byte = bit / 8;
            // Bits are taken from the high end of each byte; past the end of the data they read as
            // 0.
            const uint32_t b = byte < data.size() ? (data[byte] >> (7 - bit % 8)) & 1u : 0u;
            value = value << 1 | b;
        }
        return value;
    };
    if (data.size() < 4 || read(17) != 1) return false;
    read(5);
    read(8);
    const uint32_t size = read(3);
    if (size == 0) read(16);
    else if (size == 1) read(32);
    // Those zero bits would pass for an intra picture, so the byte that holds the type must exist.
    // With size code 0 the type starts at bit 17 + 5 + 8 + 3 + 16 = 49, which is in byte 6, so
    // seven bytes are needed.
    return bit / 8 < data.size() && read(2) == 0;
}

// VP6: the first byte's high bit is clear on an intra frame. The alpha
// variant puts a 24-bit offset of its alpha data first.
bool IsVP6KeyFrame(const std::vector<uint8_t>& data, size_t start) {
    return data.size() > start && (data[start] & 0x80) == 0;
}

std::optional<zavra::VideoCodec> CodecOf(uint8_t id) {
    switch (id) {
        case swf::DEFINEVIDEOSTREAM::SorensonH263: return zavra::VideoCodec::SorensonH263;
        case swf::DEFINEVIDEOSTREAM::ScreenVideo: return zavra::VideoCodec::ScreenVideo;
        case swf::DEFINEVIDEOSTREAM::VP6: return zavra::VideoCodec::VP6;
        case swf::DEFINEVIDEOSTREAM::VP6Alpha: return zavra::VideoCodec::VP6Alpha;
        case swf::DEFINEVIDEOSTREAM::ScreenVideo2: return zavra::VideoCodec::ScreenVideo2;
        default: return std::nullopt;
    }
}

// The picture size a Screen Video packet's header gives: 4 bits of block
// width, 12 of picture width, 4 of block height, 12 of picture height.
bool ScreenVideoSize(const uint8_t* data, size_t size, uint16_t width, uint16_t height) {
    if (size < 4) return false;
    // The low nibble holds the upper four bits of the size: bytes 0x11 0x40 give 1 << 8 | 0x40 =
    // 320.
    const int w = (data[0] & 0x0F) << 8 | data[1];
    const int h = (data[2] & 0x0F) << 8 | data[3];
    return w == width && h == height;
}

}  // namespace

std::pair<const uint8_t*, size_t> VideoStream::Packet(const std::vector<uint8_t>& data) const {
    const bool screen = codecId == swf::DEFINEVIDEOSTREAM::ScreenVideo || codecId == swf::DEFINEVIDEOSTREAM::ScreenVideo2;
    if (screen && data.size() > 5 && (data[0] & 0x0F) == codecId && !ScreenVideoSize(data.data(), data.size(), width, height) &&
        ScreenVideoSize(data.data() + 1, data.size() - 1, width, height)) {
        return {data.data() + 1, data.size() - 1};
    }
    return {data.data(), data.size()};
}

VideoStream VideoStream::From(const swf::DEFINEVIDEOSTREAM& tag) {
    VideoStream stream;
    stream.id = tag.characterId;
    stream.codecId = tag.codecId;
    stream.width = tag.width;
    stream.height = tag.height;
    stream.smoothing = tag.smoothing;
    return stream;
}

bool VideoStream::IsKeyFrame(uint16_t number, const std::vector<uint8_t>& data) const {
    if (!frames.empty() && number == frames.begin()->first) return true;
    switch (codecId) {
        case swf::DEFINEVIDEOSTREAM::SorensonH263: return IsSorensonKeyFrame(data);
        case swf::DEFINEVIDEOSTREAM::VP6: return IsVP6KeyFrame(data, 0);
        case swf::DEFINEVIDEOSTREAM::VP6Alpha: return IsVP6KeyFrame(data, 3);
        default: return false;
    }
}

VideoStreamPlayer::VideoStreamPlayer(std::shared_ptr<const VideoStream> stream, std::string movieName)
    : stream_(std::move(stream)), movieName_(std::move(movieName)) {}

bool VideoStreamPlayer::MakeDecoder() {
    if (decoder_) return true;
    if (failed_) return false;
    // Set before the attempt and cleared only on success, so a failure is final: later calls
    // return early and the warning is not repeated.
    failed_ = true;
    const std::optional<zavra::VideoCodec> codec = CodecOf(stream_->codecId);
    const std::shared_ptr<zavra::VideoDecoderFactory> factory = zavra::VideoDecoderFactory::Get();
    if (codec && factory) decoder_ = factory->Create(*codec, stream_->width, stream_->height);
    if (!decoder_) {
        zavra::Log(zavra::kLogWarn, zavra::kLogTagCore,
                   zavra::StringFormat("SWF movie %s: video %d of codec %d cannot be decoded here; it is not drawn",
                                       movieName_, stream_->id, static_cast<int>(stream_->codecId)));
        return false;
    }
    failed_ = false;
    return true;
}

const zavra::VideoPicture* VideoStreamPlayer::Show(uint16_t number, bool& changed) {
    changed = false;
    const auto& frames = stream_->frames;
    // The first frame after the wanted one; the step back below then lands on it. With frames 0, 5
    // and 10 stored, number 7 finds 10 and steps back to 5.
    auto target = frames.upper_bound(number);
    if (target == frames.begin() || !MakeDecoder()) return hasPicture_ ? &picture_ : nullptr;
    --target;
    const int32_t wanted = target->first;
    if (wanted == decoded_) return hasPicture_ ? &picture_ : nullptr;
    // The key frame the wanted one rests on.
    auto key = target;
    while (key != frames.begin() && !stream_->IsKeyFrame(key->first, key->second)) --key;
    auto next = key;
    // Going forward needs a decoder that has already passed the key frame but not the wanted one.
    // After a jump back, or when a newer key frame lies ahead, it is reset and starts at the key.
    // The cast loses nothing, since `decoded_` is at least the key's number here.
    if (decoded_ >= key->first && decoded_ < wanted) {
        next = frames.upper_bound(static_cast<uint16_t>(decoded_));
    } else {
        decoder_->Reset();
    }
    // If frames 0 to 199 rest on a key frame at 0 and 150 is asked for, the first call decodes 0
    // to 63, the next 64 to 127, and the third reaches 150.
    for (int budget = kMaxDecodesPerShow; budget > 0 && next != frames.end() && next->first <= wanted; --budget) {
        ++decodes_;
        // Advanced even when Decode fails, so a broken frame is passed over and the following
        // calls carry on behind it.
        decoded_ = next->first;
        const auto [packet, size] = stream_->Packet(next->second);
        if (decoder_->Decode(packet, size, picture_)) {
            hasPicture_ = true;
            changed = true;
            shown_ = decoded_;
        }
        ++next;
    }
    return hasPicture_ ? &picture_ : nullptr;
}

}  // namespace xvg::player
