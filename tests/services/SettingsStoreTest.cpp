#include "ServicesFixture.h"

#include "services/SettingsStore.h"

#include <cmath>
#include <limits>

namespace pelto {
namespace settingsstoretest {

TEST(SettingsStore, EveryValueTypeSurvivesAReopen) {
    test::TempDir temp;
    const std::string path = (temp / "settings.ini").string();
    const SettingDictionary dictionary{
        {"path", "/home/a/Plan.pelt"}, {"count", 3}, {"nested", SettingArray{true, 1.5}}};
    const std::vector<std::pair<std::string, SettingValue>> values = {
        {"PeltoFlag", true},
        {"PeltoClientID", std::int64_t{0x1FFFFF}},
        {"Pelto.pref.nudgeSmall", 0.5},
        {"PeltoName", "Ann \u00e9 \"quoted\" = ; / \\"},
        {"PeltoWhen", SettingDate{789.25}},
        {"PeltoBlob", SettingData{std::string("\0\1\xff{}", 5)}},
        {"PeltoList", SettingArray{"a", 2, SettingDate{1}}},
        {"PeltoDict", dictionary},
    };
    {
        SettingsStore store(path);
        for (const auto& [key, value] : values)
            store.set(key, value);
        store.sync();
    }
    SettingsStore reopened(path);
    for (const auto& [key, value] : values) {
        const auto read = reopened.value(key);
        ASSERT_TRUE(read) << key;
        EXPECT_TRUE(*read == value) << key;
    }
    EXPECT_EQ(reopened.integer("PeltoClientID"), 0x1FFFFF);
    EXPECT_FALSE(reopened.integer("PeltoName")) << "a text is not a number";
    EXPECT_FALSE(reopened.data("PeltoName"));
    EXPECT_EQ(reopened.dictionary("PeltoDict"), dictionary);
}

TEST(SettingsStore, NumbersReadAreFinite) {
    test::TempDir temp;
    SettingsStore store((temp / "s.ini").string());
    store.set("inf", std::numeric_limits<double>::infinity());
    store.set("nan", std::numeric_limits<double>::quiet_NaN());
    store.set("whole", 4.0);
    store.set("text", "12");
    EXPECT_FALSE(store.number("inf"));
    EXPECT_FALSE(store.number("nan"));
    EXPECT_FALSE(store.integer("inf"));
    EXPECT_EQ(store.number("whole"), 4.0);
    EXPECT_EQ(store.integer("whole"), 4);
    EXPECT_FALSE(store.number("text"));
    EXPECT_FALSE(store.number("missing"));
    // The stored infinity is still what was written: only reading as a number refuses it.
    ASSERT_TRUE(store.value("inf"));
    EXPECT_TRUE(std::isinf(*store.value("inf")->as<double>()));
}

TEST(SettingsStore, ChangesAreSignalledAndPlainValuesReadAsText) {
    test::TempDir temp;
    const std::string path = (temp / "s.ini").string();
    test::writeFile(path, "[General]\nPeltoHand=written by hand\n");
    SettingsStore store(path);
    EXPECT_EQ(store.string("PeltoHand"), "written by hand");
    std::vector<QString> changed;
    QObject::connect(&store, &SettingsStore::changed, [&](const QString& key) { changed.push_back(key); });
    store.set("PeltoA", 1);
    store.remove("PeltoHand");
    EXPECT_EQ(changed, (std::vector<QString>{"PeltoA", "PeltoHand"}));
    EXPECT_FALSE(store.contains("PeltoHand"));
}

} // namespace settingsstoretest
} // namespace pelto
