#include "engines/picture/picture_memory.h"

#include <sys/mman.h>

#include <cstddef>

namespace vandrel {
namespace {

// Below two huge pages the mapping gains nothing over the heap.
constexpr std::size_t smallestMapped = std::size_t{4} << 20;

struct Mapping {
    void* address = nullptr;
    std::size_t size = 0;
};

void unmap(VipsImage*, Mapping* mapping) {
    ::munmap(mapping->address, mapping->size);
    delete mapping;
}

// A picture loaded for sequential reading is marked so, and the copy takes
// the mark along; libvips would then serialise every later operation on the
// copy, which can be read in any order. The copy is fresh and not shared, so
// the mark goes in place.
vips::VImage withoutSequentialMark(vips::VImage copy) {
    copy.remove(VIPS_META_SEQUENTIAL);
    return copy;
}

vips::VImage mappedCopy(const vips::VImage& picture) {
    VipsImage* source = picture.get_image();
    const std::size_t size = VIPS_IMAGE_SIZEOF_IMAGE(source);
    if (size < smallestMapped) return picture.copy_memory();
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) return picture.copy_memory();
    ::madvise(address, size, MADV_HUGEPAGE);

    VipsImage* target = vips_image_new_from_memory(address, size, picture.width(), picture.height(), picture.bands(),
                                                   picture.format());
    if (target == nullptr) {
        ::munmap(address, size);
        throw vips::VError();
    }
    auto* mapping = new Mapping{address, size};
    g_signal_connect(target, "postclose", G_CALLBACK(unmap), mapping);
    // Writing copies the header and metadata too, as copy_memory does.
    if (vips_image_write(source, target) != 0) {
        g_object_unref(target);
        throw vips::VError();
    }
    return vips::VImage(target);
}

void release(VipsImage*, VipsImage* source) { g_object_unref(source); }

bool isHeldInMemory(VipsImage* image) {
    return (image->dtype == VIPS_IMAGE_SETBUF || image->dtype == VIPS_IMAGE_SETBUF_FOREIGN) && image->data != nullptr;
}

}  // namespace

vips::VImage sharingPixels(const vips::VImage& picture) {
    VipsImage* source = picture.get_image();
    if (!isHeldInMemory(source)) return picture.copy();
    VipsImage* view = vips_image_new_from_memory(source->data, VIPS_IMAGE_SIZEOF_IMAGE(source), source->Xsize,
                                                 source->Ysize, source->Bands, source->BandFmt);
    if (view == nullptr) throw vips::VError();
    // The header's fields and the metadata, as an operation's output takes them.
    if (vips_image_pipelinev(view, VIPS_DEMAND_STYLE_ANY, source, nullptr) != 0) {
        g_object_unref(view);
        throw vips::VError();
    }
    g_object_ref(source);
    g_signal_connect(view, "postclose", G_CALLBACK(release), source);
    return vips::VImage(view);
}

vips::VImage inMemory(const vips::VImage& picture) { return withoutSequentialMark(mappedCopy(picture)); }

}  // namespace vandrel
