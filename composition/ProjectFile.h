#pragma once

#include "composition/Composition.h"
#include "composition/ObjectList.h"

#include <cstdint>

class CArchive;

// A project file read aside: the magic number, the object list record and the composition block;
// then blank pictures for the ones that could not be read and
// the draft render, all on an object list and a composition of its own. Nothing outside changes,
// not even the global object-id counter, so the project on screen is replaced only by a complete
// one (the document exchanges the models afterwards).
class CProjectFile {
public:
    static constexpr std::int32_t kMagic = 1234321;
    // What the draft render takes per pixel of the canvas: the composed picture and its cache, the
    // backdrop, the second eye, and the blend's planes over an object's footprint.
    static constexpr double kCanvasBytesPerPixel = 64.0;
    // The share of the memory free that a project leaves for what the program does next.
    static constexpr double kMemoryMargin = 0.25;

    // Whether the first bytes of a file (at least the magic number's four) are the magic number.
    static bool BeginsWithMagic(const std::uint8_t* data, std::size_t size);

    CProjectFile();
    ~CProjectFile();
    CProjectFile(const CProjectFile&) = delete;
    CProjectFile& operator=(const CProjectFile&) = delete;

    // Reads a whole project from a loading archive. False when it does not begin with the magic
    // number (nothing else read). A damaged file raises
    // CArchiveException; running out of memory raises CMemoryException or std::bad_alloc, and so
    // does a project whose pictures and draft render, added up from its records before any object
    // picture is decoded, would not fit in the memory available (kit::AvailableMemory) less a
    // margin of kMemoryMargin. Bytes after the composition block are not read.
    bool Read(CArchive& ar);
    // Writes a whole project: the magic number, the object list record, the composition block.
    static void Write(CArchive& ar, CObjectList& objects, CComposition& composition);

    CObjectList& GetObjects() { return m_objects; }
    CComposition& GetComposition() { return m_composition; }
    // How many pictures (objects' and the backdrop) could not be read.
    int GetLostPictureCount() const { return m_nLostPictures; }

private:
    // Raises CMemoryException when the stored pictures and the draft render would not fit in the
    // memory available, less the margin.
    void CheckPicturesFit() const;
    // Gives objects whose picture was lost a blank one where it fits.
    void ReplaceLostPictures();

    CObjectList m_objects;
    CComposition m_composition;
    int m_nLostPictures = 0;
};
