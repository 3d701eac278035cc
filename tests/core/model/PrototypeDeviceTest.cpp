#include "core/model/PrototypeDevice.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <set>

namespace pelto {
namespace prototypedevicetest {

using testing::decodeFailure;
using testing::ModeFailureCase;

TEST(PrototypeDevice, HasDeviceNeedsAPresetAndAWidth) {
    struct Case {
        const char* preset;
        Size size;
        bool hasDevice;
    };
    const Case cases[] = {
        {"No device", {0, 0}, false},     {"iPhone 16 & 17 Pro", {402, 874}, true},
        {"No device", {402, 874}, false}, {"Desktop", {0, 874}, false},
        {"Desktop", {-1, 874}, false},    {"Desktop", {1440, 0}, true},
        {"no device", {402, 874}, true}, // only the exact text means none
        {"", {402, 874}, true},
    };
    for (const Case& c : cases) {
        PrototypeDevice d;
        d.preset = c.preset;
        d.size = c.size;
        EXPECT_EQ(d.hasDevice(), c.hasDevice) << c.preset << " " << c.size.width;
    }
}

TEST(PrototypeDeviceCoding, DefaultWritesAllFiveKeys) {
    EXPECT_EQ(encodeJson(PrototypeDevice()), parseJson(R"({"preset":"No device","size":[0,0],"model":"Silver",
        "landscape":false,"background":{"r":0,"g":0,"b":0,"a":1}})"));
    PrototypeDevice d;
    d.preset = "iPhone 16 & 17 Pro";
    d.size = {402, 874};
    d.model = "Black";
    d.landscape = true;
    d.background = {0.1, 0.2, 0.3, 0.5};
    EXPECT_EQ(decodeJson<PrototypeDevice>(parseJson(writeJson(encodeJson(d)))), d);
}

TEST(PrototypeDeviceCoding, TolerantReadOfAnEmptyObjectIsTheSchemaDefault) {
    EXPECT_EQ(decodeJson<PrototypeDevice>(Json::object(), DecodeMode::tolerant),
              PrototypeDevice::schemaDefault());
    EXPECT_EQ(
        decodeJson<PrototypeDevice>(parseJson(R"({"background":{"r":1}})"), DecodeMode::tolerant).background,
        (RGBA{1, 0, 0, 1}));
}

TEST(PrototypeDeviceCoding, DecodingFailures) {
    const ModeFailureCase cases[] = {
        {R"({"size":[0,0],"model":"Silver","landscape":false,"background":{"r":0,"g":0,"b":0,"a":1}})",
         DecodeMode::strict, "No value for \"preset\" and no default."},
        {R"({"size":{"width":1,"height":2}})", DecodeMode::tolerant, "Expected Array<Any>, found Dictionary"},
        {R"({"size":[402]})", DecodeMode::tolerant, "Unkeyed container is at end"},
        {R"({"landscape":"yes"})", DecodeMode::tolerant, "Expected Bool, found String"},
        {R"({"preset":null,"model":3})", DecodeMode::tolerant, "Expected String, found Number"},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<PrototypeDevice>(parseJson(c.json), c.mode), c.error) << c.json;
}

} // namespace prototypedevicetest
} // namespace pelto
