#include "render/image/ImageManager.h"

#include <algorithm>

#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "render/image/GIFLoader.h"
#include "render/image/ImageModel.h"
#include "render/image/JPEGLoader.h"
#include "render/image/PNGLoader.h"
#include "render/image/TGALoader.h"

namespace zavra::render {
namespace {

// The largest mipmap tile edge; smaller only when textures are smaller.
constexpr int32_t kLargestTileSize = 512;
constexpr uint8_t kGrayValue = 192;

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
    for (size_t i = 3; i < pixels.size(); i += 4) {
        pixels[i] = 255;
    }
    image.SetPixels(ImageManager::kBuiltInSize, ImageManager::kBuiltInSize, pixels.data());
}

const ImageLoader* FindLoader(File& file) {
    for (const auto& loader : ImageManager::GetLoaders()) {
        if (loader->CanLoad(file)) {
            return loader.get();
        }
    }
    return nullptr;
}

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
    return jobs_ != nullptr ? *jobs_ : GetJobSystem();
}

void ImageManager::Init(int32_t maxTextureSize) {
    maxTextureSize_ = maxTextureSize;
    tileSize_ = TileSizeFor(maxTextureSize);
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
    defaultImage_ = nullptr;
    grayImage_ = nullptr;
}

void ImageManager::Release() {
    Clear();
}

Image* ImageManager::Register(const std::string& name, std::shared_ptr<Image> image) {
    Image* raw = image.get();
    images_[name] = std::move(image);
    return raw;
}

std::string ImageManager::RegistryName(const Path& path) {
    return std::to_string(static_cast<int32_t>(path.GetRoot())) + ":" + path.GetString();
}

Image* ImageManager::GetOrCreateImage(const Path& path, bool useEvictingCache) {
    const std::string name = RegistryName(path);
    if (Image* existing = FindImage(name)) {
        return existing;
    }
    return Register(name, std::make_shared<Image>(*this, name, path, useEvictingCache));
}

Image* ImageManager::GetOrCreateImage(const std::string& name, const ImageBuffer& buffer) {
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
    std::unique_ptr<File> file = OpenPictureFile(path);
    if (!file) {
        return false;
    }
    const ImageLoader* loader = FindLoader(*file);
    return loader != nullptr && loader->GetImageInfo(*file, info);
}

}  // namespace zavra::render
