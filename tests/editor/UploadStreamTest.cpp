/*
 * Checks that an upload is split into its data and the closing status whatever the pieces it
 * arrives in. FeedInPieces runs one stream over a text cut at given positions and joins what each
 * Feed lets through; the tests compare that data and the final state.
 */
#include "editor/UploadStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using State = CUploadStream::State;

// Feeds text in the pieces the cuts make; what data came out and how it ended.
State FeedInPieces(const std::string& text, const std::vector<size_t>& cuts, std::string& data) {
    CUploadStream stream;
    State state = State::More;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(text.size());
    std::string piece;
    for (size_t end : ends) {
        // Feed has to replace the contents of piece, not add to them, since the same string is
        // appended to data each time round.
        state = stream.Feed(text.data() + from, end - from, piece);
        data += piece;
        from = end;
        if (state != State::More)
            break;
    }
    return state;
}

TEST(UploadStream, TheStatusEndsTheDataWhereverThePiecesAreCut) {
    const std::string records =
        "S00600004844521B\r\nS1130000000102030405060708090A0B0C0D0E0F74\r\n"
        "S9030000FC\r\n";
    const std::string text = records + "\r\n00\r\n>";
    // Every single cut and every pair of cuts.
    for (size_t a = 0; a <= text.size(); ++a) {
        // Starting b at a also covers equal cuts, which feed an empty piece.
        for (size_t b = a; b <= text.size(); ++b) {
            std::string data;
            ASSERT_EQ(FeedInPieces(text, {a, b}, data), State::Done) << a << "," << b;
            ASSERT_EQ(data, records) << a << "," << b;
        }
    }
    // One byte at a time.
    std::vector<size_t> every;
    for (size_t i = 1; i < text.size(); ++i)
        every.push_back(i);
    std::string data;
    EXPECT_EQ(FeedInPieces(text, every, data), State::Done);
    EXPECT_EQ(data, records);
}

TEST(UploadStream, ARefusalOrAnEmptyUploadIsToldApart) {
    struct Case {
        std::string text;
        State state;
        std::string data;
    };
    // A status with its prompt is seven characters long, so the last six received may be the start
    // of one and are held back: of the eight in S1130000, two come out.
    const Case cases[] = {
        {"\r\n00\r\n>", State::Done, ""},          {"\r\n0A\r\n>", State::Refused, ""},
        {"S1\r\n\r\n13\r\n>", State::Refused, ""}, {">", State::Refused, ""},
        {"S1130000", State::More, "S1"},  // the last six wait for the next piece
    };
    for (const Case& c : cases) {
        std::string data;
        EXPECT_EQ(FeedInPieces(c.text, {}, data), c.state) << c.text;
        EXPECT_EQ(data, c.data) << c.text;
    }
}

}  // namespace
