// The upload of the PC-side block move: any bytes in any pieces. The data given
// out is always a prefix of what came in, and a completed upload's data does not
// depend on where the pieces were cut.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/UploadStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the piece length; the rest is the stream.
    const size_t piece = 1 + data[0] % 16;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    CUploadStream whole;
    std::string wholeData;
    const CUploadStream::State wholeState = whole.Feed(text.data(), text.size(), wholeData);

    CUploadStream pieces;
    std::string piecesData, out;
    CUploadStream::State state = CUploadStream::State::More;
    for (size_t at = 0; at < text.size() && state == CUploadStream::State::More; at += piece) {
        const size_t n = std::min(piece, text.size() - at);
        state = pieces.Feed(text.data() + at, n, out);
        piecesData += out;
    }
    if (text.compare(0, piecesData.size(), piecesData) != 0)
        std::abort();
    if (state != wholeState)
        std::abort();
    // A completed upload is the same file however it came; a refused one is
    // thrown away, whatever had been written of it.
    if (state == CUploadStream::State::Done && piecesData != wholeData)
        std::abort();
    return 0;
}
