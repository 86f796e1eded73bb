/*
 * Keeps the registry of named images, picks a decoder for picture files and reads such files ahead
 * of need. Loading opens the file, asks the loaders in turn and hands it to the first that
 * recognises it. GetImageInfo first looks in the calling thread's current ImageReadAhead and goes
 * to the file system when the bytes are not held there. A read-ahead fills its table from several
 * threads, may take over what an Early thread has read, and becomes current once the table is
 * complete. Init makes the built-in images before the placeholder, and Clear takes them down in
 * the opposite order.
 */
#include "render/image/ImageManager.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>

#include "foundation/File.h"
#include "foundation/FileAccess.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "foundation/UsableProcessors.h"
#include "render/image/GIFLoader.h"
#include "render/image/ImageModel.h"
#include "render/image/JPEGLoader.h"
#include "render/image/PNGLoader.h"
#include "render/image/TGALoader.h"
#include "render/shapes/HelperThreads.h"

namespace zavra::render {
namespace {

// The largest mipmap tile edge; smaller only when textures are smaller.
constexpr int32_t kLargestTileSize = 512;
constexpr uint8_t kGrayValue = 192;

// Rounds up to a power of two after clamping to 1..512: a texture limit of 4096 gives 512, 256
// gives 256, and 0 gives 1.
int32_t TileSizeFor(int32_t maxTextureSize) {
    const int32_t wanted = std::max(1, std::min(maxTextureSize, kLargestTileSize));
    int32_t size = 1;
    while (size < wanted) {
        size <<= 1;
    }
    return size;
}

void MakeGray(Image& image) {
    std::vector<uint8_t> pixels(ImageManager::kBuiltInSize * ImageManager::kBuiltInSize * 4, kGrayValue);
    // Byte 3 of each pixel is alpha, so the grey is made opaque.
    for (size_t i = 3; i < pixels.size(); i += 4) {
        pixels[i] = 255;
    }
    image.SetPixels(ImageManager::kBuiltInSize, ImageManager::kBuiltInSize, pixels.data());
}

// CanLoad puts the file back at offset 0, so the next loader also sees the first bytes. The
// returned pointer stays valid because the loader list is static.
const ImageLoader* FindLoader(File& file) {
    for (const auto& loader : ImageManager::GetLoaders()) {
        if (loader->CanLoad(file)) {
            return loader.get();
        }
    }
    return nullptr;
}

// A file read into memory, for the decoders' header readers.
class BytesFile final : public File {
public:
    explicit BytesFile(const std::string& bytes) : bytes_(bytes) {}
    int32_t Read(void* buffer, int32_t count) override {
        // Reading at or past the end gives 0. Near the end the count is cut: with 10 bytes and
        // position 8, a request for 16 returns 2.
        if (buffer == nullptr || count <= 0 || position_ >= Size()) return 0;
        const int64_t got = std::min<int64_t>(count, Size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(got));
        position_ += got;
        return static_cast<int32_t>(got);
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
    int64_t Tell() override { return position_; }
    // As the C library's: a place past the end may be sought, not one
    // before the start.
    int64_t Seek(int64_t offset, int32_t origin) override {
        // An unknown origin gives a base of -1 and is refused with the position unchanged.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : origin == 2 ? Size() : -1;
        if (base < 0 || base + offset < 0) return -1;
        position_ = base + offset;
        return position_;
    }
    void Flush() override {}

private:
    // Held by reference, so the string must outlive this file.
    const std::string& bytes_;
    int64_t position_ = 0;
};

// Sources per claim of a reading thread.
constexpr size_t kReadAheadChunk = 256;

// Set per thread: lookups on a thread see the read-ahead built on that same thread, and helper
// threads that do the reading do not see it.
thread_local ImageReadAhead* currentReadAhead = nullptr;

// A picture file opened for reading: null when it is missing, not a regular
// file or larger than a picture may be (both logged).
std::unique_ptr<File> OpenPictureFile(const Path& path) {
    std::unique_ptr<File> file = GetFileSystem().Open(path, kFileRead);
    if (!file) {
        return nullptr;
    }
    const int64_t size = file->Size();
    if (size > MaxFileBytes(FileRole::Picture)) {
        Log(kLogError, kLogTagCore,
            StringFormat("%s: cannot read a picture of %lld bytes, more than the %lld allowed", path.GetString(),
                         static_cast<long long>(size), static_cast<long long>(MaxFileBytes(FileRole::Picture))));
        return nullptr;
    }
    return file;
}

// The picture file and the decoder that recognises it; a null decoder when the
// file is missing or not a picture we read (logged).
const ImageLoader* OpenPicture(const Path& path, std::unique_ptr<File>& file) {
    // The open file goes back to the caller along with the loader, which still has to read from
    // it.
    file = OpenPictureFile(path);
    if (!file) {
        return nullptr;
    }
    const ImageLoader* loader = FindLoader(*file);
    if (loader == nullptr) {
        Log(kLogError, kLogTagCore, StringFormat("%s: unsupported file format", path.GetString()));
    }
    return loader;
}

}  // namespace

ImageManager::ImageManager() {
    images_.max_load_factor(1.0f);
}

ImageManager::~ImageManager() {
    Release();
}

void ImageManager::SetResources(TextureCache* textures, VertexBufferCache* vertexBuffers, IJobSystem* jobs) {
    textures_ = textures;
    vertexBuffers_ = vertexBuffers;
    jobs_ = jobs;
}

IJobSystem& ImageManager::GetJobs() const {
    // Without a job system of its own the manager uses the shared one.
    return jobs_ != nullptr ? *jobs_ : GetJobSystem();
}

void ImageManager::Init(int32_t maxTextureSize) {
    maxTextureSize_ = maxTextureSize;
    tileSize_ = TileSizeFor(maxTextureSize);
    // Both images are looked up by name first, so a second Init without Clear keeps the existing
    // ones. "_gray" has to be there before InitPlaceholder runs, since the placeholder points at
    // it.
    defaultImage_ = CreateGeneratedImage("_default", [](Image& image) { image.SetDefaultPixels(); });
    grayImage_ = CreateGeneratedImage("_gray", &MakeGray);
    if (!placeholder_) {
        placeholder_ = std::make_unique<ImageModel>(*this);
    }
    placeholder_->InitPlaceholder();
}

void ImageManager::Clear() {
    // The placeholder points at "_gray"; it must not outlive it.
    if (placeholder_) {
        placeholder_->Reset();
    }
    images_.clear();
    ++generation_;
    // These are plain pointers into the registry just emptied, so they may not be kept.
    defaultImage_ = nullptr;
    grayImage_ = nullptr;
}

void ImageManager::Release() {
    Clear();
}

Image* ImageManager::Register(const std::string& name, std::shared_ptr<Image> image) {
    Image* raw = image.get();
    // An image already under this name is replaced, and is destroyed unless someone else shares
    // it. The returned pointer does not keep the new image alive.
    images_[name] = std::move(image);
    return raw;
}

std::string ImageManager::RegistryName(const Path& path) {
    // The root number keeps equal texts under different roots apart: root 1 with "a.png" becomes
    // "1:a.png". Built-in names such as "_gray" begin with no number and cannot collide with
    // these.
    return std::to_string(static_cast<int32_t>(path.GetRoot())) + ":" + path.GetString();
}

Image* ImageManager::GetOrCreateImage(const Path& path, bool useEvictingCache) {
    // One lookup both finds the entry and reserves its place; an entry that holds null is filled
    // as if it were new.
    const auto [entry, added] = images_.try_emplace(RegistryName(path));
    if (!added && entry->second != nullptr) {
        return entry->second.get();
    }
    try {
        entry->second = std::make_shared<Image>(*this, entry->first, path, useEvictingCache);
    } catch (...) {
        // Without this, a failed construction would leave a null image under the name.
        images_.erase(entry);
        throw;
    }
    return entry->second.get();
}

Image* ImageManager::GetOrCreateImage(const std::string& name, const ImageBuffer& buffer) {
    // The first image under a name wins, and the buffer is then ignored.
    if (Image* existing = FindImage(name)) {
        return existing;
    }
    return Register(name, std::make_shared<Image>(*this, name, buffer));
}

Image* ImageManager::CreateGeneratedImage(const std::string& name, Image::Generator generator) {
    if (Image* existing = FindImage(name)) {
        return existing;
    }
    Image* image = Register(name, std::make_shared<Image>(*this, name, std::move(generator)));
    // Generated images are loaded right away, but one found under the name above is returned
    // without loading it again.
    image->Load();
    return image;
}

Image* ImageManager::FindImage(const std::string& name) const {
    auto found = images_.find(name);
    return found != images_.end() ? found->second.get() : nullptr;
}

void ImageManager::SetImage(const std::string& name, std::shared_ptr<Image> image) {
    images_[name] = std::move(image);
}

void ImageManager::RemoveImage(const std::string& name) {
    images_.erase(name);
}

const std::vector<std::unique_ptr<ImageLoader>>& ImageManager::GetLoaders() {
    // The order is the order of asking. TGA files have no signature at their start, so the formats
    // that do have one are asked first. As a local static the list is built once, even when
    // threads arrive together.
    static const std::vector<std::unique_ptr<ImageLoader>> loaders = [] {
        std::vector<std::unique_ptr<ImageLoader>> list;
        list.push_back(std::make_unique<PNGLoader>());
        list.push_back(std::make_unique<JPEGLoader>());
        list.push_back(std::make_unique<GIFLoader>());
        list.push_back(std::make_unique<TGALoader>());
        return list;
    }();
    return loaders;
}

ImageBufferPtr ImageManager::LoadImage(const Path& path, bool powerOfTwo) {
    std::unique_ptr<File> file;
    const ImageLoader* loader = OpenPicture(path, file);
    return loader != nullptr ? loader->LoadImage(*file, powerOfTwo) : nullptr;
}

bool ImageManager::LoadMipmapChain(const Path& path, MipmapChain& chain) {
    std::unique_ptr<File> file;
    const ImageLoader* loader = OpenPicture(path, file);
    return loader != nullptr && loader->LoadMipmapChain(*file, chain);
}

bool ImageManager::GetImageInfo(const Path& path, ImageInfo& info) {
    // Bytes already in memory spare the file system. On both routes an unrecognised format gives
    // false without the log entry OpenPicture would write.
    if (const std::string* bytes = ImageReadAhead::FindBytes(path)) {
        BytesFile file(*bytes);
        const ImageLoader* loader = FindLoader(file);
        return loader != nullptr && loader->GetImageInfo(file, info);
    }
    std::unique_ptr<File> file = OpenPictureFile(path);
    if (!file) {
        return false;
    }
    const ImageLoader* loader = FindLoader(*file);
    return loader != nullptr && loader->GetImageInfo(*file, info);
}

// ---- ImageReadAhead ----

ImageReadAhead::Early::Early(std::function<void(std::vector<Path>& files)> listFiles, size_t keptBytes) {
    try {
        // The thread works on this object's members, so the object must stay in place until Stop
        // has joined it.
        thread_ = std::thread([this, listFiles = std::move(listFiles), keptBytes] {
            // Only where a processor would idle otherwise; the niceness
            // where the idle class cannot be had.
            const sched_param none{};
            // On Linux both calls with 0 act on the calling thread alone, so the rest of the
            // process keeps its priority.
            if (sched_setscheduler(0, SCHED_IDLE, &none) != 0) setpriority(PRIO_PROCESS, 0, 19);
            // The destructor sets the flag on whichever way the thread's function ends, early
            // returns included. The release order makes the entries visible to a reader that
            // acquires the flag.
            struct Finish {
                std::atomic<bool>& finished;
                ~Finish() { finished.store(true, std::memory_order_release); }
            } finish{finished_};
            try {
                std::vector<Path> files;
                listFiles(files);
                found_.reserve(files.size());
                size_t kept = 0;
                for (Path& path : files) {
                    // Checked between files, so a stop request waits for the file being read to
                    // finish.
                    if (stop_.load(std::memory_order_relaxed)) return;
                    if (path.IsEmpty()) continue;
                    found_.push_back(Found{std::move(path), Entry{}});
                    Read(found_.back().path, found_.back().entry);
                    kept += found_.back().entry.bytes.size();
                    // The limit applies to the sum of kept bytes: with a limit of 100, files of 60
                    // and 50 reach 110, so the second is dropped and reading ends.
                    if (kept > keptBytes) {
                        // This file and the rest are read when asked for.
                        found_.pop_back();
                        return;
                    }
                }
            } catch (...) {
                // Out of memory: the files are read by the read-ahead that
                // takes this one over, or asked of the file system.
                found_.clear();
            }
        });
    } catch (const std::system_error&) {
        // No thread: the read-ahead reads them all.
        finished_.store(true, std::memory_order_release);
    }
}

ImageReadAhead::Early::~Early() { Stop(); }

std::vector<ImageReadAhead::Found>& ImageReadAhead::Early::Stop() {
    stop_.store(true, std::memory_order_relaxed);
    // The list may be touched by others only after the join, which also makes relaxed order enough
    // for the flag. A thread that never started or was joined before is skipped, so Stop can be
    // called again by the destructor.
    if (thread_.joinable()) thread_.join();
    return found_;
}

ImageReadAhead::ImageReadAhead(size_t sources, const ListFiles& listFiles, const std::function<void()>& meanwhile,
                               Early* early)
    : outer_(currentReadAhead) {
    if (early != nullptr) {
        std::vector<Found>& found = early->Stop();
        entries_.reserve(found.size());
        // The table is keyed by the text alone and the first entry for a text stays. The same text
        // under another root is therefore not held, and Find reports it as absent.
        for (Found& f : found) entries_.try_emplace(f.path.GetString(), f.path.GetRoot(), std::move(f.entry));
        found.clear();
    }
    // Read already: nothing writes the table until every reader is done.
    const auto readEarly = [this](const Path& path) {
        const auto it = entries_.find(path.GetString());
        return it != entries_.end() && it->second.first == path.GetRoot();
    };
    // Rounded up: 600 sources make (600 + 255) / 256 = 3 chunks, the last with 88 sources. Each
    // chunk has its own result list, so readers need no lock.
    std::vector<std::vector<Found>> chunks((sources + kReadAheadChunk - 1) / kReadAheadChunk);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        std::vector<Path> files;
        for (;;) {
            // The atomic step gives each chunk to one thread; a thread that draws a number past
            // the end is done.
            const size_t chunk = next.fetch_add(1);
            if (chunk >= chunks.size()) return;
            std::vector<Found>& found = chunks[chunk];
            try {
                files.clear();
                const size_t end = std::min(sources, (chunk + 1) * kReadAheadChunk);
                for (size_t i = chunk * kReadAheadChunk; i < end; ++i) listFiles(i, files);
                found.reserve(files.size());
                for (Path& path : files) {
                    if (path.IsEmpty() || readEarly(path)) continue;
                    found.push_back(Found{std::move(path), Entry{}});
                    Read(found.back().path, found.back().entry);
                }
            } catch (...) {
                // Out of memory: the chunk's files are asked of the file
                // system when they are needed.
                found.clear();
            }
        }
    };
    // Here the caller's other work goes first and reading second, while the helpers can read from
    // the start.
    const auto own = [&] {
        meanwhile();
        work();
    };
    // One processor is left for own, and more helpers than chunks would find nothing to do. With
    // no sources there are no helpers, but own still runs so that meanwhile is called.
    const size_t helpers = std::min(UsableProcessors() - 1, chunks.size());
    if (helpers == 0) {
        own();
    } else {
        HelperThreads::Shared().Run(static_cast<int>(helpers), work, own);
    }
    // Duplicates are counted too, so this is an upper bound that spares rehashing during the
    // merge. Merging in chunk order lets the earliest source win, whichever thread finished first.
    size_t total = entries_.size();
    for (const std::vector<Found>& found : chunks) total += found.size();
    entries_.reserve(total);
    for (std::vector<Found>& found : chunks) {
        for (Found& f : found) entries_.try_emplace(f.path.GetString(), f.path.GetRoot(), std::move(f.entry));
    }
    // Set last, so that lookups on this thread never meet a half-filled table; until then they go
    // to the outer read-ahead, if there is one.
    currentReadAhead = this;
}

// Read-aheads nest, so they must be destroyed on the thread that built them and in reverse order,
// or this would restore the wrong one.
ImageReadAhead::~ImageReadAhead() { currentReadAhead = outer_; }

bool ImageReadAhead::FileSystemTakes(const Path& path) {
    const std::string& text = path.GetString();
    // A zero byte would cut the path short at open, and PATH_MAX counts the terminator, hence the
    // strict comparison. Paths with a root must also stay inside it.
    return text.find('\0') == std::string::npos && text.size() < PATH_MAX &&
           (path.GetRoot() == PathRoot::None || Path::StaysInside(text));
}

void ImageReadAhead::Read(const Path& path, Entry& entry) {
    // Returning before opened is set leaves the entry saying nothing about the file, so the caller
    // has to ask the file system.
    if (!FileSystemTakes(path)) return;
    const std::string absolute = GetFileSystem().GetAbsolutePath(path);
    if (absolute.empty()) return;
    // As the file system opens a file for reading (OpenRegularFile), without
    // what only a stream needs of the descriptor: O_NONBLOCK keeps a FIFO
    // from waiting for a writer, and anything but a regular file of a
    // picture's size is left to the file system.
    const int fd = ::open(absolute.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // Measured through the descriptor, so the answer concerns the very file that was opened even
    // if the path changes meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > MaxFileBytes(FileRole::Picture)) {
        return;
    }
    // Set before the size test below: a picture too large to keep still counts as opened, just
    // without bytes.
    entry.opened = true;
    const int64_t size = status.st_size;
    if (size > kKeptBytes) return;
    // One byte more than the file held when it was measured: a regular file
    // reads whole in one call, and one that grew meanwhile is not kept.
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    ssize_t got = 0;
    do {
        got = ::read(fd, bytes.data(), bytes.size());
    } while (got < 0 && errno == EINTR);
    // A file measured at 100 bytes is asked for 101. Getting 100 keeps it, while 101 means it grew
    // and fewer means it shrank or failed.
    if (got != size) return;
    bytes.resize(static_cast<size_t>(size));
    entry.bytes = std::move(bytes);
    entry.kept = true;
}

const ImageReadAhead::Entry* ImageReadAhead::Find(const Path& path) {
    const ImageReadAhead* ahead = currentReadAhead;
    if (ahead == nullptr) return nullptr;
    const auto found = ahead->entries_.find(path.GetString());
    // The root is compared separately because the key holds only the text. Only the innermost
    // read-ahead is searched, not the outer ones.
    if (found == ahead->entries_.end() || found->second.first != path.GetRoot()) return nullptr;
    return &found->second.second;
}

bool ImageReadAhead::WasOpened(const Path& path) {
    // False means not known to open, which is not the same as missing.
    const Entry* entry = Find(path);
    return entry != nullptr && entry->opened;
}

const std::string* ImageReadAhead::FindBytes(const Path& path) {
    const Entry* entry = Find(path);
    // A pointer tells an empty file that was kept from one that was not. It stays valid only as
    // long as the read-ahead lives.
    return entry != nullptr && entry->kept ? &entry->bytes : nullptr;
}

}  // namespace zavra::render
