#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class CArchive;
class CCompObject;

// Every composition object of a project in depth order: index 0 is the bottom object, drawn
// first. The list owns its objects; everything else names an object by its id.
class CObjectList {
public:
    CObjectList() = default;
    virtual ~CObjectList();
    CObjectList(const CObjectList&) = delete;
    CObjectList& operator=(const CObjectList&) = delete;

    void DeleteAll();
    int AddNewObject();
    // Appends objects made aside, in their order, all or none: the list takes them only when it
    // has room for every one (otherwise it throws and `objects` keep them).
    void AddObjects(std::vector<std::unique_ptr<CCompObject>>& objects);
    bool RemoveObject(int id);
    int RemoveOrphanClones();
    CCompObject* FindObjectById(int id) const;
    // The object's index; 0 when no object has the id (callers check that first).
    int IndexOfId(int id) const;
    bool ContainsId(int id) const;
    bool Contains(const CCompObject* object) const;
    CCompObject* GetAt(int index) const;
    int GetCount() const { return static_cast<int>(m_objects.size()); }
    bool HasClonesOf(int id) const;
    void MarkClonesChanged(int id);
    void ShowAll();
    bool MoveUp(int id);
    bool MoveDown(int id);
    bool MoveToTop(int id);
    bool MoveToBottom(int id);
    bool MoveToIndex(int id, int index);

    // Ids of stored objects are positive, unique and at most this: the objects made after them
    // take the ids above, and the highest an int holds would leave none.
    static constexpr int kMaxObjectId = std::numeric_limits<int>::max() - 1;

    // Writes or reads the list record: count, the object records bottom first, an int32 0.
    // A bad record raises CArchiveException and leaves the list as it was. Reading sets the
    // global object-id counter to the highest id read.
    void Serialize(CArchive& ar);
    // Writes the list record as Serialize does, with the objects' sources already encoded
    // (CCompObject::EncodeSourcePng), one for each object in list order.
    void WriteList(CArchive& ar, const std::vector<std::vector<std::uint8_t>>& sourcePngs);
    // Reads the list record like Serialize but leaves the global id counter alone: for a project
    // read aside, whose ids count only once it replaces the one on screen. Records whose id is
    // not positive, above kMaxObjectId or repeated make the list invalid (CArchiveException).
    // With `keepPicturesAside` the objects' stored pictures are not decoded: the
    // reader adds up their cost (CCompObject::StoredPictureCost) and decodes them afterwards
    // (CCompObject::DecodeStoredPicture).
    void ReadList(CArchive& ar, bool keepPicturesAside = false);
    // The highest id in the list, 0 when it is empty.
    int GetHighestId() const;
    // Exchanges the objects of two lists.
    void Swap(CObjectList& other) noexcept { m_objects.swap(other.m_objects); }

private:
    // Index of the object with that id, or -1.
    int Find(int id) const;
    // The list record, the sources encoded here when sourcePngs is null.
    void WriteObjects(CArchive& ar, const std::vector<std::vector<std::uint8_t>>* sourcePngs);

    std::vector<CCompObject*> m_objects;
};
