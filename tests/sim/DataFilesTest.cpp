#include <gtest/gtest.h>

#include "EngineHarness.h"

namespace sim::testing {
namespace {

// The demo data and the simulator tell the same story: every model has its
// file, holding the defaults the control program looks for, and every device in
// it is one the simulated programmer of that model selects and describes.
TEST(DataFilesTest, EveryModelHasItsFileWithDefaultsAndSelectableDevices) {
    for (const ModelInfo& model : Models()) {
        CProfileSet profiles;
        std::string error;
        ASSERT_TRUE(
            profiles.LoadFile(std::string(VANTOR_SOURCE_DIR "/data/") + model.dataFile, error))
            << error;
        ASSERT_GE(profiles.All().size(), 5u) << model.name;
        const bool pldOnly = model.pldOnly;
        const DeviceProfile& first = profiles.All().front();
        EXPECT_EQ(first.manufacturer, pldOnly ? "AMD" : "INTEL") << model.name;
        EXPECT_EQ(first.name, pldOnly ? "PAL16L8" : "2764-XX") << model.name;
        if (!pldOnly) {
            ASSERT_NE(profiles.Find("06E0E5"), nullptr) << model.name;
            EXPECT_EQ(profiles.Find("06E0E5")->name, "27512-XX");
            EXPECT_EQ(profiles.Find("06E1E5")->name, "D27512-XX");
            EXPECT_EQ(profiles.Find("06E0E5")->manufacturer, "INTEL");
        }

        CHarness sim(model.name);
        EXPECT_EQ(sim.engine->Profiles().All().size(), profiles.All().size()) << model.name;
        for (const DeviceProfile& device : profiles.All()) {
            EXPECT_LE(device.name.size(), 20u) << device.name;
            EXPECT_EQ(device.code.size(), 6u) << device.name;
            EXPECT_TRUE(!pldOnly || device.IsPld()) << model.name << ' ' << device.name;
            ASSERT_EQ(sim.Command("S0 " + device.code), Status("00"))
                << model.name << ' ' << device.name;
            std::string details = sim.Command("R9");
            EXPECT_EQ(details.size() < 8, device.IsPld()) << device.name;
            EXPECT_EQ(sim.Command("RH").substr(0, 2),
                      std::string("0") + static_cast<char>(device.kind));
            bool anyFormat = false;
            for (char code : std::string("0123456789ABCDEFGHIJK")) {
                anyFormat = anyFormat || sim.Command(std::string("S1 ") + code) == Status("00");
            }
            EXPECT_TRUE(anyFormat) << device.name;
        }
    }
}

}  // namespace
}  // namespace sim::testing
