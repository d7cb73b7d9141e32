/*
 * Keeps the owned, depth-ordered list of composition objects and moves it to and from an archive.
 * Lookups by id go through Find, a linear scan; removal and reordering turn the id into an index
 * with it and then erase, swap or rotate raw pointers, so reordering never copies or destroys an
 * object. Removing an object also drops the clones left without a source. Loading builds a
 * separate list first and swaps it in at the end, after which Serialize alone moves the global id
 * counter.
 */
#include "composition/ObjectList.h"

#include "composition/CompObject.h"
#include "platform/base/Archive.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {
// The smallest object record: no file name, no source block, no knock-out, no liquify map and
// no text block.
constexpr std::size_t kMinObjectRecordBytes = 4 + 1 + 6 * 8 + 21 * 4 + 4 + 10 * 4 + 8 * 8 + 3 * 8 + 6 * 8 +
                                              3 * 8 + 12 * 4 + 6 * 4 + 4 + 2 * 4 + 4 + 4 + 4;
} // namespace

CObjectList::~CObjectList() { DeleteAll(); }

void CObjectList::DeleteAll()
{
    for (CCompObject* object : m_objects)
        delete object;
    m_objects.clear();
}

int CObjectList::AddNewObject()
{
    // The unique_ptr owns the object until push_back has succeeded, so a failed growth of the
    // vector leaks nothing; release then leaves the list as sole owner.
    auto object = std::make_unique<CCompObject>();
    m_objects.push_back(object.get());
    return object.release()->m_nId;
}

void CObjectList::AddObjects(std::vector<std::unique_ptr<CCompObject>>& objects)
{
    // Room is made before any ownership moves: the push_backs below stay within this capacity and
    // cannot throw between release and storing. Null entries are counted here but skipped below.
    m_objects.reserve(m_objects.size() + objects.size());
    for (std::unique_ptr<CCompObject>& object : objects)
        if (object)
            m_objects.push_back(object.release());
    objects.clear();
}

int CObjectList::Find(int id) const
{
    for (std::size_t i = 0; i < m_objects.size(); ++i)
        if (m_objects[i] && m_objects[i]->m_nId == id)
            return static_cast<int>(i);
    return -1;
}

bool CObjectList::RemoveObject(int id)
{
    const int index = Find(id);
    if (index < 0)
        return false;
    delete m_objects[index];
    m_objects.erase(m_objects.begin() + index);
    // Has to follow the erase, because clones count as orphans only once their source's id can no
    // longer be found.
    RemoveOrphanClones();
    return true;
}

// Deletes the clones whose source is gone and returns how many went. Say the order is C, B, where
// B clones the removed A and C clones B: the scan passes C, deletes B and starts over, now finds C
// without a source, and returns 2.
int CObjectList::RemoveOrphanClones()
{
    int removed = 0;
    for (std::size_t i = 0; i < m_objects.size();) {
        CCompObject* object = m_objects[i];
        if (object && object->m_nCloneOf > 0 && !FindObjectById(object->m_nCloneOf)) {
            m_objects.erase(m_objects.begin() + static_cast<std::ptrdiff_t>(i));
            delete object;
            ++removed;
            i = 0; // a removed object may have been the source of an earlier clone
            continue;
        }
        ++i;
    }
    return removed;
}

CCompObject* CObjectList::FindObjectById(int id) const
{
    const int index = Find(id);
    return index < 0 ? nullptr : m_objects[index];
}

int CObjectList::IndexOfId(int id) const { return std::max(Find(id), 0); }

bool CObjectList::ContainsId(int id) const { return Find(id) >= 0; }

// Compares addresses only and never reads through the given pointer.
bool CObjectList::Contains(const CCompObject* object) const
{
    return object && std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

CCompObject* CObjectList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_objects[index] : nullptr;
}

bool CObjectList::HasClonesOf(int id) const
{
    return std::any_of(m_objects.begin(), m_objects.end(),
                       [id](const CCompObject* o) { return o && o->m_nCloneOf == id; });
}

// Reaches direct clones only: a clone of a clone holds that clone's id in m_nCloneOf, not this
// one.
void CObjectList::MarkClonesChanged(int id)
{
    for (CCompObject* object : m_objects)
        if (object && object->m_nCloneOf == id)
            object->MarkChanged();
}

void CObjectList::ShowAll()
{
    for (CCompObject* object : m_objects)
        if (object) {
            object->m_bHide = 0;
            object->MarkChanged();
        }
}

// Up means toward the end of the vector, which is drawn later. False for an unknown id or an
// object already on top.
bool CObjectList::MoveUp(int id)
{
    const int index = Find(id);
    if (index < 0 || index + 1 >= GetCount())
        return false;
    std::swap(m_objects[index], m_objects[index + 1]);
    return true;
}

bool CObjectList::MoveDown(int id)
{
    const int index = Find(id);
    if (index <= 0)
        return false;
    std::swap(m_objects[index], m_objects[index - 1]);
    return true;
}

bool CObjectList::MoveToTop(int id)
{
    const int index = Find(id);
    if (index < 0 || index == GetCount() - 1)
        return false;
    // Shifts the objects above down by one and keeps their order: moving B up in A, B, C, D gives
    // A, C, D, B.
    std::rotate(m_objects.begin() + index, m_objects.begin() + index + 1, m_objects.end());
    return true;
}

bool CObjectList::MoveToBottom(int id)
{
    const int index = Find(id);
    if (index <= 0)
        return false;
    std::rotate(m_objects.begin(), m_objects.begin() + index, m_objects.begin() + index + 1);
    return true;
}

// The index is the object's final position, since it is erased before the insert: moving A to 2 in
// A, B, C gives B, C, A. An index outside the list changes nothing, yet the result is still true;
// false means only an unknown id.
bool CObjectList::MoveToIndex(int id, int index)
{
    const int from = Find(id);
    if (from < 0)
        return false;
    if (index >= 0 && index < GetCount()) {
        CCompObject* object = m_objects[from];
        m_objects.erase(m_objects.begin() + from);
        m_objects.insert(m_objects.begin() + index, object);
    }
    return true;
}

void CObjectList::WriteObjects(CArchive& ar, const std::vector<std::vector<std::uint8_t>>* sourcePngs)
{
    std::int32_t count = 0;
    for (const CCompObject* object : m_objects)
        count += object ? 1 : 0;
    ar << count;
    // k counts written objects, not list slots, so null entries use up no source. With fewer
    // sources than objects, at() throws after part of the record is already out.
    std::size_t k = 0;
    for (CCompObject* object : m_objects)
        if (object)
            object->WriteRecord(ar, sourcePngs ? &sourcePngs->at(k++) : nullptr);
    ar << static_cast<std::int32_t>(0);
}

void CObjectList::WriteList(CArchive& ar, const std::vector<std::vector<std::uint8_t>>& sourcePngs)
{
    WriteObjects(ar, &sourcePngs);
}

void CObjectList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteObjects(ar, nullptr);
        return;
    }
    ReadList(ar);
    // Reached only when ReadList has not thrown, so a bad record leaves the counter untouched as
    // well.
    SetLastObjectId(GetHighestId());
}

void CObjectList::ReadList(CArchive& ar, bool keepPicturesAside)
{
    std::int32_t count = 0;
    ar >> count;
    ar.CheckCount(count, kMinObjectRecordBytes);
    // The records are read into a list of their own; the current objects are replaced only when
    // every record has been read. Objects made for reading take no id from the counter.
    std::vector<std::unique_ptr<CCompObject>> loaded;
    loaded.reserve(static_cast<std::size_t>(count));
    std::set<int> ids;
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<CCompObject> object(new CCompObject(CCompObject::NoId{}));
        if (keepPicturesAside)
            object->ReadRecord(ar); // a fresh object: nothing of its own to keep when the record fails
        else
            object->Serialize(ar);
        if (object->m_nId <= 0 || object->m_nId > kMaxObjectId)
            throw CArchiveException(CArchiveException::badValue, "object id out of range");
        // Find returns the first match, so a second object with the same id could never be reached
        // by it.
        if (!ids.insert(object->m_nId).second)
            throw CArchiveException(CArchiveException::badValue, "object id repeated");
        loaded.push_back(std::move(object));
    }
    // The trailer read and the reserve can both throw, so they come before DeleteAll. From there
    // on the pointers go into reserved space and the swap cannot fail.
    std::int32_t trailer = 0;
    ar >> trailer;
    std::vector<CCompObject*> objects;
    objects.reserve(loaded.size());
    DeleteAll();
    for (auto& object : loaded)
        objects.push_back(object.release());
    m_objects.swap(objects);
}

int CObjectList::GetHighestId() const
{
    int highest = 0;
    for (const CCompObject* object : m_objects)
        if (object)
            highest = std::max(highest, object->m_nId);
    return highest;
}
