#pragma once

#include "composition/ObjectOriginal.h"
#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/MemoryBudget.h"

#include <atomic>
#include <cstdint>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CCompObject;
class CDib32;
class CObjectList;

// The originals of the objects' linked files for a full-resolution render: the file of the next
// object that needs one not read yet is read on its own thread while the render goes on (without
// the worker pool, which the blend is using), and an original read serves every visible object
// made from it (a source, its clones, its pasted copies) while the store keeps it.
//
// What is kept, decided after each object's render (Fit): an original a later object needs is
// kept only while the most the render takes from here until that object fits in the memory and
// the address space left now (kit::NeedFits): the blend of the object just rendered, then each
// object in between weighed as if it read its own original, with the next original read ahead
// beside it (ObjectNeed, OriginalNeed). Otherwise it is let go and read again when its object
// comes. The original needed last goes first, and what it frees counts as free for the others.
// Reading once is a saving only, never a cost: a render that fits when each object reads its own
// original fits with the store, and the bytes are the same either way.
class COriginalStore {
public:
    // Starts a thread running `read` (the render's own threads: a start that fails throws).
    using Launch = std::function<std::future<std::unique_ptr<CObjectOriginal>>(
        std::function<std::unique_ptr<CObjectOriginal>()> read)>;

    // `stop`, when set, makes a read under way give up.
    COriginalStore(const CObjectList* objects, const std::atomic<bool>* stop, Launch launch);
    COriginalStore(const COriginalStore&) = delete;
    COriginalStore& operator=(const COriginalStore&) = delete;

    // Starts reading the original of the first object from `from` on that needs one not kept.
    void Start(int from);
    // Whether a read is under way (its original not yet taken).
    bool Reading() const { return m_original.valid(); }

    // The original of object `i`: one kept for its file, or the one read for it; null when there
    // is none (the object then reads its own). While the read goes on, `poll` hears the share of
    // its rows decoded at least every `interval` (it may throw to stop waiting: the read then
    // gives up once the render has stopped).
    std::shared_ptr<const CObjectOriginal> Take(int i, const std::function<void(double)>& poll,
                                                std::chrono::milliseconds interval);

    // After object i: the originals no later visible object needs are let go.
    void Release(int i);

    // After object i is rendered, before its blend on a canvas of canvasWidth x canvasHeight at
    // the export scale `scale`: lets go the originals whose keep no longer fits (see above).
    void Fit(int i, double scale, int canvasWidth, int canvasHeight);

    // What object i's render and blend take at most beside the canvas, each block weighed as the
    // buffer pool maps it (CBufferPool::Need): the original when `reads`, the mask at the
    // original's size, the merged or half-rescaled picture (without a file: the copy of its
    // source), the rendered picture and its crop; or the blend's work on the rendered picture's
    // box on the canvas. Zero for a hidden object.
    kit::MemoryNeed ObjectNeed(int i, bool reads, double scale, int canvasWidth, int canvasHeight);
    // The bytes a read of object i's original holds (0 when it reads none, or it cannot be told).
    kit::MemoryNeed OriginalNeed(int i);

private:
    struct Key {
        std::string path;
        bool autoRotate = false;
        bool operator==(const Key& other) const { return path == other.path && autoRotate == other.autoRotate; }
    };
    static bool Reads(const CCompObject* object);
    static Key KeyOf(const CCompObject& object);
    std::shared_ptr<const CObjectOriginal> Held(const Key& wanted) const;
    // The first object after i made from `key` (-1: none).
    int NextUse(const Key& key, int i) const;
    // The picture an object's render starts from without a file: its source or its clone source's.
    const CDib32* Input(const CCompObject& object) const;
    // Object i's rendered picture at the export scale, as its draft's rendered size gives it, with
    // the enlargement of an object with 3D corners.
    std::pair<std::uint64_t, std::uint64_t> RenderedSize(int i, double scale);
    // What object i's blend takes: its rendered picture, and the blend's blocks on its box.
    kit::MemoryNeed BlendNeed(int i, double scale, int canvasWidth, int canvasHeight);
    // The original's width and height as its file's header gives them (read once per file).
    std::pair<int, int> OriginalSize(const std::string& path);

    const CObjectList* m_objects;
    const std::atomic<bool>* m_stop;
    Launch m_launch;
    // The read under way: for object m_index, of m_key.
    int m_index = -1;
    Key m_key;
    std::future<std::unique_ptr<CObjectOriginal>> m_original;
    std::shared_ptr<CDecodeProgress> m_rows;
    // The originals read that a later object still needs.
    std::vector<std::pair<Key, std::shared_ptr<const CObjectOriginal>>> m_held;
    std::map<std::string, std::pair<int, int>> m_sizes;
};
