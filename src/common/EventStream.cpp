/*
 * Calls observers in order on the caller's thread; an observer must not add or remove observers
 * during Emit, which iterates m_observers.
 */
#include "common/EventStream.h"

#include <algorithm>

int CEventStream::Add(Observer observer) {
    m_observers.push_back({m_next, std::move(observer)});
    return m_next++;
}

void CEventStream::Remove(int handle) {
    std::erase_if(m_observers, [handle](const Entry& entry) { return entry.handle == handle; });
}

void CEventStream::Emit(const CRunEvent& event) const {
    for (const Entry& entry : m_observers)
        entry.observer(event);
}
