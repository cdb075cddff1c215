/*
 * Converts one instrument slot to and from a small file image. Saving copies the record under the
 * engine lock and compresses the copy after releasing it, so the lock is never held during
 * compression or disk access. Loading decodes into local buffers first, so a damaged image is
 * refused before the engine is touched, and takes the lock only for the final copy.
 */
#include "files/instrument_file.h"

#include "engine/voice.h"
#include "files/block.h"
#include "files/file_io.h"

#include <cstring>
#include <new>

namespace quorvel {

namespace {

constexpr size_t kHeaderBytes = 6;
constexpr size_t kBodyBytes = sizeof(Instrument) - kHeaderBytes; // 240
constexpr uint8_t kFormatVersion = 1;

} // namespace

int saveInstrumentToBytes(FmEngine& engine, int index, std::vector<uint8_t>& out)
{
    Instrument record;
    {
        EngineLock guard(engine.lock);
        if (index < 0 || index >= engine.instrumentCount ||
            size_t(index) >= engine.instruments.size())
            return 0;
        record = engine.instruments[size_t(index)];
    }
    try {
        out.assign({'Q', 'R', 'V', 'I', 0, kFormatVersion});
        return writeBlock(reinterpret_cast<const uint8_t*>(&record) + kHeaderBytes, kBodyBytes,
                          out);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int saveInstrument(FmEngine& engine, const std::string& path, int index)
{
    std::vector<uint8_t> bytes;
    if (!saveInstrumentToBytes(engine, index, bytes))
        return 0;
    return writeFileAtomically(path, bytes) ? 1 : 0;
}

int loadInstrument(FmEngine& engine, std::span<const uint8_t> data, int index)
{
    if (index < 0 || index >= kMaxInstruments)
        return kLoadNoSlot;

    ByteReader reader(data);
    uint8_t header[kHeaderBytes];
    if (!reader.readBytes(header, kHeaderBytes))
        return kLoadDamaged;
    // Tested before the block is read, so a newer file is reported as newer even if its block
    // cannot be decoded here.
    if (header[5] >= 2)
        return kLoadNewerVersion;
    uint8_t body[kBodyBytes];
    size_t decoded = 0;
    if (!readBlock(reader, body, kBodyBytes, &decoded))
        return kLoadDamaged;

    if (index >= engine.instrumentCount &&
        (!setInstrumentCount(engine, index + 1) || engine.instrumentCount <= index))
        return kLoadNoSlot;
    EngineLock guard(engine.lock);
    // The lock was not held since the count was checked, so the slot is checked again before its
    // address is taken.
    if (size_t(index) >= engine.instruments.size())
        return kLoadNoSlot;
    // A block shorter than the body leaves the record's remaining bytes as they were.
    uint8_t* record = reinterpret_cast<uint8_t*>(&engine.instruments[size_t(index)]);
    std::memcpy(record, header, kHeaderBytes);
    // A block of 200 bytes replaces record bytes 6 to 205 and leaves 206 to 245 alone.
    std::memcpy(record + kHeaderBytes, body, decoded);
    instrumentChanged(engine, index);
    return kLoadOk;
}

} // namespace quorvel
