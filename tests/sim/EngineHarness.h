// Drives a simulator engine on a clock of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/Engine.h"

namespace sim::testing {

inline Options DemoOptions(const std::string& model = "VESPERA") {
    Options options;
    options.model = model;
    options.dataDir = VANTOR_SOURCE_DIR "/data";
    options.downloadSilenceMs = 200;
    return options;
}

class CHarness {
public:
    explicit CHarness(const Options& options) {
        std::string error;
        engine = CEngine::Create(options, error);
        EXPECT_NE(engine, nullptr) << error;
    }
    explicit CHarness(const std::string& model = "VESPERA") : CHarness(DemoOptions(model)) {}

    // Sends raw bytes now, without waiting for anything.
    void Write(const std::string& bytes) {
        engine->Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
    }

    // Everything the engine says until it has nothing more to do, following its
    // own clock (delays, pacing and the silence that ends a download).
    std::string Drain(uint64_t limitMs = 48ull * 3600 * 1000) {
        std::string out;
        for (;;) {
            std::vector<uint8_t> due = engine->Poll(now);
            out.append(due.begin(), due.end());
            uint64_t next = engine->NextEventMs();
            if (next == UINT64_MAX || next > limitMs)
                return out;
            now = std::max(now, next);
        }
    }

    // One command line and its whole answer.
    std::string Command(const std::string& line) {
        Write(line + "\r");
        return Drain();
    }

    // A download: "I", the data, and the status after the data.
    std::string Download(const std::string& data) {
        Write("I\r");
        Write(data);
        return Drain();
    }

    std::unique_ptr<CEngine> engine;
    uint64_t now = 0;
};

inline std::string Status(const char* digits) {
    return std::string("\r\n") + digits + "\r\n>";
}
inline std::string Value(const std::string& value) {
    return value + "\r\n" + Status("00");
}

}  // namespace sim::testing
