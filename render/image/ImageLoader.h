#pragma once
// One decoder per picture file format. The image manager asks its loaders in
// order whether they recognise a file's first bytes; the first that does
// decodes it. Loaders keep no state, so one instance serves every thread.

#include <string>

#include "render/image/ImageBuffer.h"
#include "render/image/MipmapChain.h"

namespace zavra {
class File;
}

namespace zavra::render {

class ImageLoader {
public:
    virtual ~ImageLoader() = default;

    // Exact, case-sensitive comparison with the loader's own extensions.
    virtual bool CanLoadExtension(const std::string& extension) const = 0;
    // The file's first bytes are of this format; the file is put back at offset 0.
    virtual bool CanLoad(File& file) const = 0;
    // Size, format and kind without decoding the pixels.
    virtual bool GetImageInfo(File& file, ImageInfo& info) const = 0;
    // Decodes the whole picture from the file's start; null on failure (logged).
    virtual ImageBufferPtr LoadImage(File& file, bool powerOfTwo) const = 0;
    // Decodes the picture from the file's start as level 0 of the chain and
    // halves it down the chain; false on failure (logged). Decoders that
    // deliver rows as they go fill the chain a band at a time; the others
    // decode the whole picture first.
    virtual bool LoadMipmapChain(File& file, MipmapChain& chain) const {
        return chain.Adopt(LoadImage(file, chain.GetPlan().powerOfTwo));
    }
};

}  // namespace zavra::render
