// What the memory editor's files share: the page's address mask and the scope
// that holds the editor busy.
#pragma once

#include <cstdint>

namespace editor_parts {

constexpr uint32_t kPageMask = ~uint32_t{0xFF};

// Holds busy for a scope, so that the keypad's Done and the window's close see
// that the programmer is at work.
class CBusyScope {
public:
    explicit CBusyScope(int& busy) : m_busy(busy), m_entered(busy == 0) {
        if (m_entered)
            m_busy = 1;
    }
    ~CBusyScope() {
        if (m_entered)
            m_busy = 0;
    }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;
    bool Entered() const { return m_entered; }

private:
    int& m_busy;
    bool m_entered;
};

}  // namespace editor_parts
