#include "ServicesFixture.h"

#include "services/PathRewrite.h"
#include "services/SettingsStore.h"

#include <nlohmann/json.hpp>

namespace pelto {
namespace pathrewritetest {

TEST(PathRewrite, ReplaceTable) {
    const auto pairs = PathRewrite::pairs("/A/B", "/C");
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"/A/B", "/C"},
        {"/A/B/x.pelt", "/C/x.pelt"},
        {"/A/Bx.pelt", "/A/Bx.pelt"},
        {"/A", "/A"},
        {"file:///A/B/x.pelt", "file:///C/x.pelt"},
        {"file:///A/B", "file:///C"},
        {"file:///A/Bx.pelt", "file:///A/Bx.pelt"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathRewrite::replace(c.in, pairs), c.out) << c.in;
    EXPECT_EQ(PathRewrite::pairs("/a b/", "/c")[0].first, "file:///a%20b");
    EXPECT_EQ(PathRewrite::replace("x", {{"", "/y"}}), "x") << "an empty old string never matches";
}

TEST(PathRewrite, SettingsFollowMovesAndUntouchedDataKeepsItsBytes) {
    test::TempDir temp;
    SettingsStore store((temp / "s.ini").string());
    const std::string matching = R"([ {"path" : "/Work/a.pelt", "n": 1.50} ])";
    const std::string untouched = R"({ "path":"/Workshop/b.pelt",  "n" : 1.50 })";
    store.set("PeltoRecents", SettingArray{"/Work/a.pelt", "/Workshop/b.pelt", "file:///Work/Sub/c.pelt"});
    store.set("PeltoFolders", SettingDictionary{{"/Work/Sub", true}, {"/Other", false}});
    store.set("PeltoRecordsA", SettingData{matching});
    store.set("PeltoRecordsB", SettingData{untouched});
    store.set("PeltoCount", 3);
    store.set("OtherApp", "/Work/a.pelt");
    std::vector<QString> written;
    QObject::connect(&store, &SettingsStore::changed, [&](const QString& key) { written.push_back(key); });

    // The folder moves first, then a file inside its new place.
    PathRewrite::rewriteSettings(
        store, "Pelto", {{"/Work", "/Moved/Work"}, {"/Moved/Work/a.pelt", "/Moved/Work/renamed.pelt"}});

    EXPECT_EQ(store.array("PeltoRecents"),
              (SettingArray{"/Moved/Work/a.pelt", "/Workshop/b.pelt", "file:///Moved/Work/Sub/c.pelt"}));
    EXPECT_EQ(store.dictionary("PeltoFolders"),
              (SettingDictionary{{"/Moved/Work/Sub", true}, {"/Other", false}}));
    const auto rewritten = nlohmann::json::parse(store.data("PeltoRecordsA")->bytes);
    EXPECT_EQ(rewritten, nlohmann::json::parse(R"([{"path":"/Moved/Work/a.pelt","n":1.5}])"));
    EXPECT_EQ(store.data("PeltoRecordsB")->bytes, untouched) << "exact bytes kept";
    EXPECT_EQ(store.string("OtherApp"), "/Work/a.pelt") << "keys outside the prefix stay";
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<QString>{"PeltoFolders", "PeltoRecents", "PeltoRecordsA"}))
        << "only changed values are written";
}

// Values are looked at in their stored text before they are decoded; whatever a path hides behind
// (escapes in JSON data, data inside a list, base64, a dictionary key) must still follow the move,
// exactly as decoding and rewriting every value gives.
TEST(PathRewrite, PathsAStoredTextHidesFollowAsIfEveryValueWereDecoded) {
    test::TempDir temp;
    SettingsStore store((temp / "s.ini").string());
    const std::vector<std::pair<std::string, SettingValue>> values = {
        {"PeltoEscapedSlashes", SettingData{R"({"path":"\/Work\/a.pelt"})"}},
        {"PeltoEscapedLetters", SettingData{R"(["\u002FWork/a.pelt"])"}},
        {"PeltoDataInAList", SettingArray{SettingData{R"(["/Work/a.pelt"])"}, "x"}},
        {"PeltoDataInADictionary", SettingDictionary{{"data", SettingData{R"({"/Work/b.pelt":1})"}}}},
        {"PeltoKey", SettingDictionary{{"/Work/Sub", true}}},
        {"PeltoQuoteBeside", SettingArray{"say \"hi\"", "/Work/c.pelt"}},
        {"PeltoUrl", SettingData{R"({"u":"file:///Work/d%20e.pelt"})"}},
        {"PeltoNone", SettingData{R"({"path":"/Workshop/a.pelt"})"}},
        {"PeltoNoneText", std::string("/Other/a.pelt")},
    };
    for (const auto& [key, value] : values)
        store.set(key, value);
    std::vector<QString> written;
    QObject::connect(&store, &SettingsStore::changed, [&](const QString& key) { written.push_back(key); });

    PathRewrite::rewriteSettings(store, "Pelto", "/Work", "/Moved");

    for (const auto& [key, value] : values) {
        const SettingValue expected = PathRewrite::rewrite(value, "/Work", "/Moved");
        ASSERT_TRUE(store.value(key)) << key;
        if (const auto* data = expected.as<SettingData>())
            EXPECT_EQ(nlohmann::json::parse(store.data(key)->bytes), nlohmann::json::parse(data->bytes))
                << key;
        else
            EXPECT_EQ(*store.value(key), expected) << key;
    }
    EXPECT_EQ(store.value("PeltoNone"), values[7].second) << "untouched";
    EXPECT_EQ(std::count(written.begin(), written.end(), QStringLiteral("PeltoNone")), 0);
    EXPECT_EQ(std::count(written.begin(), written.end(), QStringLiteral("PeltoNoneText")), 0);
    EXPECT_EQ(written.size(), 7u);
}

// A folder name need not be UTF-8 on Linux, but JSON text must be: data whose rewritten texts cannot
// be written as JSON keeps its bytes, as data that does not parse does.
TEST(PathRewrite, DataThatCannotBeWrittenBackKeepsItsBytes) {
    const std::string stored = R"({"path":"/Work/a.pelt"})";
    const SettingValue moved = PathRewrite::rewrite(SettingData{stored}, "/Work", "/Arbeit\xff");
    ASSERT_NE(moved.as<SettingData>(), nullptr);
    EXPECT_EQ(moved.as<SettingData>()->bytes, stored);
    EXPECT_EQ(PathRewrite::rewrite(SettingValue{std::string("/Work/a.pelt")}, "/Work", "/Arbeit\xff"),
              SettingValue{std::string("/Arbeit\xff/a.pelt")})
        << "a plain text takes the new path as it is";
}

} // namespace pathrewritetest
} // namespace pelto
