// One upload framing for every wire: where an upload ends, what reaches the
// file and what is kept of one that failed, over the serial port, the printer
// device and the port registers alike, however the stream is cut into pieces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileText.h"
#include "WireHarness.h"
#include "link/ReceiveFile.h"
#include "testing/ScriptedUserInterface.h"

namespace {

const std::string kClosing = "\r\n00\r\n>";

class UploadOverEveryWire : public ::testing::TestWithParam<WireKind> {
protected:
    struct Outcome {
        StatusCode status;
        std::string file;     // the target afterwards
        std::string partial;  // what was kept of a failed upload
        std::string heard;
    };

    Outcome Receive(const std::vector<std::string>& pieces, const CReceiveRequest& request) {
        const std::string target = ::testing::TempDir() + "upload-" + WireName(GetParam()) + "-" +
                                   std::to_string(::getpid()) + ".bin";
        std::ofstream(target, std::ios::binary) << "old";
        auto end = MakeWireEnd(GetParam());
        end->Answer(pieces);
        CReceiveFile file;
        EXPECT_EQ(file.Open(target), 0);
        Outcome outcome;
        outcome.status = end->Link().ReceiveToFile(&ui, file, request);
        outcome.heard = end->Finish();
        outcome.file = FileText(target);
        if (!file.PartialPath().empty()) {
            outcome.partial = FileText(file.PartialPath());
            std::remove(file.PartialPath().c_str());
        }
        std::remove(target.c_str());
        return outcome;
    }

    CScriptedUserInterface ui;
};

// Binary data may hold the closing sequence itself: it ends the upload only
// when silence follows it, wherever the pieces are cut.
TEST_P(UploadOverEveryWire, TheClosingSequenceInsideBinaryDataIsDataAtEveryCut) {
    const std::string data = std::string("\x00\xFF\x3E", 3) + kClosing + "\x01\x02>";
    const std::string stream = data + kClosing;
    CReceiveRequest binary;
    binary.binary = true;
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Outcome got = Receive({stream.substr(0, cut), stream.substr(cut)}, binary);
        EXPECT_EQ(got.status, kSuccess);
        EXPECT_EQ(got.file, data);
        EXPECT_EQ(got.heard, "O\r");
    }
}

TEST_P(UploadOverEveryWire, EachFormatEndsByItsOwnRule) {
    std::string image(256, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7);
    image.replace(18, kClosing.size(), kClosing);
    CReceiveRequest binary;
    binary.binary = true;
    CReceiveRequest counted = binary;
    counted.expectedBytes = image.size();
    const std::string text = ":00000001FF\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        CReceiveRequest request;
        StatusCode status;
        std::string file;
        std::string partial;
    };
    const Case cases[] = {
        {"a binary image holding the sequence", {image + kClosing}, binary, kSuccess, image, ""},
        {"plain binary ends at its byte count", {image + kClosing}, counted, kSuccess, image, ""},
        {"text ends at the sequence", {text, kClosing}, CReceiveRequest{}, kSuccess, text, ""},
        {"nothing but the sequence", {kClosing}, CReceiveRequest{}, kSuccess, "", ""},
        // The programmer's refusal: reported with its status, its bytes in no file.
        {"refused", {text + "\r\n0B\r\n>"}, CReceiveRequest{}, 9070, "old", text},
        {"refused in binary", {image + "\r\n0B\r\n>"}, binary, 9070, "old", image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = Receive(c.pieces, c.request);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.file, c.file);
        EXPECT_EQ(got.partial, c.partial);
    }
}

INSTANTIATE_TEST_SUITE_P(Wires, UploadOverEveryWire,
                         ::testing::Values(WireKind::Serial, WireKind::PrinterDevice,
                                           WireKind::Registers),
                         [](const auto& wire) { return std::string(WireName(wire.param)); });

}  // namespace
