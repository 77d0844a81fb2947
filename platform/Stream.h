#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A byte sink that a graphic writes itself into: a blob stream of a database field, or memory.
class TStream {
public:
    virtual ~TStream() = default;
    virtual void WriteBuffer(const void* data, std::size_t count) = 0;
};

// A stream that collects what is written in memory.
class TBytesStream final : public TStream {
public:
    void WriteBuffer(const void* data, std::size_t count) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + count);
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};
