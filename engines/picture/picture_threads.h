#pragma once

// How many threads the picture work of one render spreads over.

namespace vandrel {

// One render of a picture under way, from construction to destruction. The
// coders start threads of their own for each picture (the JPEG encoder's
// bands, libheif's tiles, libde265's rows); five renders side by side, each
// starting a thread per core, would keep five times as many threads as
// cores, and switching between them costs more CPU than it wins.
class RenderUnderWay {
public:
    RenderUnderWay();
    ~RenderUnderWay();
    RenderUnderWay(const RenderUnderWay&) = delete;
    RenderUnderWay& operator=(const RenderUnderWay&) = delete;
};

// The threads one coder of a render may start now: the cores shared out
// between the renders under way, rounded up, at least one. With no render
// or one, every core.
int threadsPerRender();

// The same for a given number of cores and renders under way.
int threadsPerRender(unsigned cores, int rendersUnderWay);

}  // namespace vandrel
