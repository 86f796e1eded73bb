#pragma once
// The registry of every Image of a renderer, by name. It also owns the list of
// decoders, the two built-in pictures ("_default" and "_gray"), the
// placeholder image model drawn while a picture is not ready, and the tile
// size of mipmap tiles. The renderer gives it its texture and vertex-buffer
// caches and the job system before Init.
//
// Frame thread only, except LoadImage and GetImageInfo, which are safe on any
// thread (the decoders keep no state).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Path.h"
#include "render/image/Image.h"
#include "render/image/ImageBuffer.h"
#include "render/image/ImageLoader.h"

namespace zavra {
class IJobSystem;
}

namespace zavra::render {

class ImageModel;
struct TextureCache;
struct VertexBufferCache;

// Picture files read ahead together on helper threads, for a batch of
// requests that will each read one at once (the views' loading at the end of
// an opening): the file system's latency is paid side by side instead of
// file after file, and beside other work of the calling thread. While one
// lives, on the thread that made it, GetImageInfo answers a file on its list
// from the bytes read, and WasOpened tells that the file was there, so
// neither goes to the file system again. A file that did not open as a
// regular file of a picture's size is not answered for, nor the bytes of one
// larger than a small picture: asking for those goes to the file system as
// before, with its log lines. Nothing is logged while reading ahead.
//
// Made and destroyed on one thread; one made while another lives there
// stands in for it until it goes.
class ImageReadAhead {
    struct Entry {
        bool opened = false;
        bool kept = false;
        std::string bytes;
    };
    struct Found {
        Path path;
        Entry entry;
    };

public:
    // Files read on a thread of its own from the moment it is made, while
    // its maker goes on to other work, for a read-ahead made later to take
    // over (`early` below) instead of reading them again. `listFiles` runs
    // on that thread. The thread runs only on processors nothing else wants
    // (it must not slow the work it goes beside) and stops at the next file
    // once the read-ahead takes over, which reads the rest. It keeps at most
    // `keptBytes` bytes of files in all (the files listed may be more than
    // the pictures asked for later) and leaves the files after that to the
    // read-ahead.
    class Early {
    public:
        static constexpr size_t kKeptBytesInAll = 32 * 1024 * 1024;
        explicit Early(std::function<void(std::vector<Path>& files)> listFiles,
                       size_t keptBytes = kKeptBytesInAll);
        // Waits for the thread.
        ~Early();
        Early(const Early&) = delete;
        Early& operator=(const Early&) = delete;
        // Whether the thread has ended (read its files, stopped or failed).
        bool Finished() const { return finished_.load(std::memory_order_acquire); }

    private:
        friend class ImageReadAhead;
        // Stops the thread at its next file; the files read, once it has
        // ended.
        std::vector<Found>& Stop();

        std::vector<Found> found_;
        std::atomic<bool> stop_{false};
        std::atomic<bool> finished_{false};
        std::thread thread_;
    };

    // Adds the files of source `index` to `files`; called on any thread.
    using ListFiles = std::function<void(size_t index, std::vector<Path>& files)>;

    // Files of at most this many bytes are kept whole.
    static constexpr int64_t kKeptBytes = 64 * 1024;

    // Lists the files of sources 0 to `sources` - 1 and reads them on helper
    // threads while the calling thread runs `meanwhile` and then helps;
    // returns when all are read. `listFiles` must not race with `meanwhile`,
    // and `meanwhile` must not hand work to the helper threads itself: they
    // serve one run at a time, and this one lasts until it returns. The
    // files `early` has read (it is stopped first) are taken from it, not
    // read again.
    ImageReadAhead(size_t sources, const ListFiles& listFiles, const std::function<void()>& meanwhile,
                   Early* early = nullptr);
    ~ImageReadAhead();
    ImageReadAhead(const ImageReadAhead&) = delete;
    ImageReadAhead& operator=(const ImageReadAhead&) = delete;

    // Whether the file system takes `path` without a refusal (and its log
    // line): a read ahead leaves any other path to it.
    static bool FileSystemTakes(const Path& path);

    // Whether the thread's read-ahead opened the file as a regular file of
    // a picture's size (false without a read-ahead or for a file not on its
    // list).
    static bool WasOpened(const Path& path);
    // The whole file as the thread's read-ahead read it; null when it keeps
    // no bytes of the file.
    static const std::string* FindBytes(const Path& path);

private:
    static const Entry* Find(const Path& path);
    static void Read(const Path& path, Entry& entry);

    // By path text, with the root beside; a text under a second root is not
    // read ahead.
    std::unordered_map<std::string, std::pair<PathRoot, Entry>> entries_;
    ImageReadAhead* outer_ = nullptr;
};

class ImageManager {
public:
    ImageManager();
    ~ImageManager();
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    // Where textures, model meshes and background jobs go; not owned.
    void SetResources(TextureCache* textures, VertexBufferCache* vertexBuffers, IJobSystem* jobs);

    // Stores the largest texture edge, derives the tile size, makes the
    // built-in pictures and the placeholder model.
    void Init(int32_t maxTextureSize);
    // Forgets every image (the renderer's unload).
    void Clear();
    // Counts the Clear calls: an image handed out under an earlier count is
    // gone.
    uint64_t GetGeneration() const { return generation_; }
    // Resets the placeholder model and forgets every image (the renderer's end).
    void Release();

    // Registered under RegistryName(path); an existing image is returned
    // unchanged.
    Image* GetOrCreateImage(const Path& path, bool useEvictingCache);
    // "<root number>:<path>": one relative path under two roots names two
    // pictures. Names of images made in memory start with "_" by convention.
    static std::string RegistryName(const Path& path);
    // An existing image is returned unchanged and the buffer is not used.
    Image* GetOrCreateImage(const std::string& name, const ImageBuffer& buffer);
    // A new generated image is loaded at once; an existing one is returned unchanged.
    Image* CreateGeneratedImage(const std::string& name, Image::Generator generator);

    Image* FindImage(const std::string& name) const;
    void SetImage(const std::string& name, std::shared_ptr<Image> image);
    void RemoveImage(const std::string& name);
    Image* GetDefaultImage() const { return defaultImage_; }
    Image* GetGrayImage() const { return grayImage_; }
    ImageModel* GetPlaceholderModel() { return placeholder_.get(); }
    int32_t GetTileSize() const { return tileSize_; }
    int32_t GetMaxTextureSize() const { return maxTextureSize_; }
    size_t GetImageCount() const { return images_.size(); }

    TextureCache* GetTextureCache() const { return textures_; }
    VertexBufferCache* GetVertexBufferCache() const { return vertexBuffers_; }
    IJobSystem& GetJobs() const;

    // Opens the file and decodes it with the first decoder that recognises it;
    // null when the file is missing or not a picture we read.
    static ImageBufferPtr LoadImage(const Path& path, bool powerOfTwo);
    // The same as the first level of the chain, halved down the chain as the
    // decoder delivers it; false (logged) when LoadImage would give null.
    static bool LoadMipmapChain(const Path& path, MipmapChain& chain);
    static bool GetImageInfo(const Path& path, ImageInfo& info);
    // The decoders, in the order they are asked: PNG, JPEG, GIF, TGA.
    static const std::vector<std::unique_ptr<ImageLoader>>& GetLoaders();

    static constexpr int32_t kBuiltInSize = 16;

private:
    Image* Register(const std::string& name, std::shared_ptr<Image> image);

    std::unordered_map<std::string, std::shared_ptr<Image>> images_;
    Image* defaultImage_ = nullptr;
    Image* grayImage_ = nullptr;
    std::unique_ptr<ImageModel> placeholder_;
    int32_t tileSize_ = 512;
    int32_t maxTextureSize_ = 0;
    TextureCache* textures_ = nullptr;
    VertexBufferCache* vertexBuffers_ = nullptr;
    IJobSystem* jobs_ = nullptr;
    uint64_t generation_ = 0;
};

}  // namespace zavra::render
