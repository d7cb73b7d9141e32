#pragma once

#include <cstdint>
#include <vector>

// How many pictures of a dropped batch of new sources are read at once. Every draft is kept
// (read, then again as its source) until the whole batch is added; each picture on its way to its
// draft takes its passing bytes (its file, its decode, the resize) while it is read. The pictures
// read at once are weighed by the largest of the batch, whichever come together.
class CBatchWeight {
public:
    // The most pictures, up to `threads` and at least one, that can be read at once beside the
    // drafts kept; 0 when the largest picture alone does not fit beside them.
    static int PicturesAtOnce(std::vector<std::uint64_t> passing, std::uint64_t kept, int threads,
                              std::uint64_t available);
};
