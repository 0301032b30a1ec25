#pragma once

// Memory the engines' work leaves behind, given back to the system once the
// work ends.

namespace vandrel {

// One engine call under way on the calling thread, from construction to
// destruction. When it ends, libvips' buffers for the thread go; when no other
// call is under way any more, the tables the picture libraries keep and the
// heap that every thread freed go back to the system. Every picture encode
// runs inside one. While work goes on the heap keeps what is freed for the next
// picture (see initializePictureLibraries), so without this a process that
// fitted a few large pictures stays hundreds of megabytes large while it
// waits for the next upload.
class EngineWork {
public:
    EngineWork();
    ~EngineWork();
    EngineWork(const EngineWork&) = delete;
    EngineWork& operator=(const EngineWork&) = delete;
};

}  // namespace vandrel
