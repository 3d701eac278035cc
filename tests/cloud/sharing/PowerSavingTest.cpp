// The power profile as the system's power service reports it: only "power-saver" saves power, and
// a change is told once.

#include "cloud/PowerSaving.h"

#include <gtest/gtest.h>

namespace powersavingtest {

using namespace pelto;

TEST(PowerSaving, OnlyThePowerSaverProfileSavesPowerAndEachChangeIsToldOnce) {
    PowerSaving power;
    power.setProfile(QStringLiteral("balanced"));
    ASSERT_FALSE(power.lowPower());
    int told = 0;
    QObject::connect(&power, &PowerSaving::changed, [&told] { ++told; });
    const struct {
        const char* profile;
        bool low;
        int told;
    } steps[] = {{"power-saver", true, 1}, {"power-saver", true, 1}, {"performance", false, 2},
                 {"balanced", false, 2},   {"power-saver", true, 3}, {"", false, 4}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.profile);
        power.setProfile(QString::fromUtf8(step.profile));
        EXPECT_EQ(power.lowPower(), step.low);
        EXPECT_EQ(told, step.told);
    }
}

} // namespace powersavingtest
