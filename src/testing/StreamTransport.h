#pragma once

#include <cstddef>
#include <cstdint>

#include "link/Transport.h"

// A programmer that takes every command and answers from one stream of bytes,
// each read taking up where the last one stopped; nothing is ever dropped, so
// that arbitrary input reaches every reply rule. For fuzzing.
class CStreamTransport : public CTransport {
public:
    CStreamTransport(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    long Write(const uint8_t*, size_t count) override { return static_cast<long>(count); }
    long Read(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t timeoutMs) override;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_used = 0;
};
