/*
 * Keeps the process-wide list of shared sources and ends their uses. Add records a non-null
 * pointer. Release counts one use down and, at zero, drops the pointer from the list and deletes
 * the object. Contains reports membership.
 */
#include "scene/shared_source_list.h"

#include <algorithm>

SharedSourceList& SharedSourceList::GetInstance()
{
    static SharedSourceList* list = new SharedSourceList;
    return *list;
}

void SharedSourceList::Add(SharedSource* source)
{
    if (source)
        sources_.push_back(source);
}

void SharedSourceList::Release(SharedSource* source)
{
    if (!source)
        return;
    if (--source->useCount != 0)
        return;
    auto it = std::find(sources_.begin(), sources_.end(), source);
    if (it != sources_.end())
        sources_.erase(it);
    delete source;
}

bool SharedSourceList::Contains(const SharedSource* source) const
{
    return std::find(sources_.begin(), sources_.end(), source) != sources_.end();
}
