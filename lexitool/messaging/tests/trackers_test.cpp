// Message and feature tracking: registry counts, golden request parts, resets by subtraction and
// refused names.
#include "trackers.h"

#include "messaging_fixture.h"
#include "platform/base/wall_clock.h"
#include "system_functions.h"
#include "xml_functions.h"

namespace {

using messaging_test::MessagingFixture;
using VTRQMX::WMsgTracker;

// Checks that usage counts pile up in the registry, go into request parts and are reset without
// losing events. A tracker needs SetRootKey first; TrackMessage and TrackFeature then raise counts
// under that root. BuildRequestPart writes the text and remembers what it sent, and
// OnResponseStatus with a good status subtracts just that amount, while the totals stay. The tests
// read the counts back from the registry, and a fixed clock keeps the timestamps in the expected
// text constant.
constexpr const char* kRoot = "Software\\Veltrane\\Track";
std::int64_t fakeNow() { return 1700000000; }

class Trackers : public MessagingFixture {
protected:
    Trackers() { platform::setWallClock(&fakeNow); }
    ~Trackers() override { platform::setWallClock(nullptr); }
    static DWORD dword(const char* key, const char* name) {
        // Starts from 0xDEAD so that an expected 0 has to come from the read and not from this
        // variable.
        DWORD value = 0xDEAD;
        RegReadDwordValue(HKEY_CURRENT_USER, (std::string(kRoot) + key).c_str(), name, &value);
        return value;
    }
};

TEST_F(Trackers, MessageTrackingRoundTrip) {
    WMsgTracker tracker;
    tracker.SetRootKey(kRoot);
    EXPECT_EQ(dword("\\msgtracking", "Version"), 2u);
    tracker.TrackMessage("42", "Center", "View");
    tracker.TrackMessage("42", "Center", "View");
    tracker.TrackMessage("7", "Center", "View");
    tracker.TrackMessage("7", "Bubble", "Click");
    tracker.SetCustomData("7", "k&y", "a\"<b>");
    EXPECT_EQ(dword("\\msgtracking\\42\\Center\\View", "Count"), 2u);
    EXPECT_EQ(dword("\\msgtracking\\42\\Center\\View", "Totals"), 2u);
    EXPECT_EQ(dword("\\msgtracking\\42", "Totals"), 2u);

    // Activities are grouped by source and type, with pairs of id and count inside: message 42 was
    // viewed twice and 7 once, hence 42-2;7-1;. The custom name and value are escaped, as they
    // stand in attributes.
    const char* golden =
        "<request version=\"2\" type=\"message_tracking\">\n<messagetracking>"
        "<trackingdatalist>"
        "<trackingdata id=\"42\" timestamp=\"1700000000\" ></trackingdata>"
        "<trackingdata id=\"7\" timestamp=\"1700000000\" >"
        "<item name=\"k&amp;y\" value=\"a&quot;&lt;b&gt;\" /></trackingdata>"
        "</trackingdatalist>"
        "<trackingactivitylist>"
        "<trackingactivity source=\"Center\" type=\"View\" ><![CDATA[ 42-2;7-1; ]]>"
        "</trackingactivity>"
        "<trackingactivity source=\"Bubble\" type=\"Click\" ><![CDATA[ 7-1; ]]>"
        "</trackingactivity>"
        "</trackingactivitylist>"
        "</messagetracking>\n</request>\n";
    EXPECT_STREQ(tracker.BuildRequestPart().c_str(), golden);
    auto parsed = XmlDocument::loadText(golden);
    EXPECT_TRUE(parsed);

    // An event between building the part and the server's answer survives the reset.
    tracker.TrackMessage("42", "Center", "View");
    EXPECT_TRUE(tracker.OnResponseStatus("OK"));
    EXPECT_EQ(dword("\\msgtracking\\42\\Center\\View", "Count"), 1u);
    EXPECT_EQ(dword("\\msgtracking\\42\\Center\\View", "Totals"), 3u);
    EXPECT_TRUE(RegReadStringValue(HKEY_CURRENT_USER,
                                   (std::string(kRoot) + "\\msgtracking\\7").c_str(),
                                   "firsttimestamp")
                    .IsEmpty());
    EXPECT_TRUE(tracker.IsMessageTracked("42", "", "View"));
    // With an empty or null source the type alone decides. Message 7 is still found after its
    // Click was sent and reset.
    EXPECT_TRUE(tracker.IsMessageTracked("7", nullptr, "Click"));
    EXPECT_FALSE(tracker.IsMessageTracked("42", "", "Click"));
    EXPECT_TRUE(tracker.IsMessageTracked("42", "Center", "View"));

    WMsgTracker next;
    // A second tracker on the same root reads what the first left in the registry. The list of ids
    // with timestamps is gone, as the reset removed what had been sent.
    next.SetRootKey(kRoot);
    EXPECT_STREQ(next.BuildRequestPart().c_str(),
                 "<request version=\"2\" type=\"message_tracking\">\n<messagetracking>"
                 "<trackingactivitylist><trackingactivity source=\"Center\" type=\"View\" >"
                 "<![CDATA[ 42-1; ]]></trackingactivity></trackingactivitylist>"
                 "</messagetracking>\n</request>\n");
    // The call returns true for a failed status too, but the count is left for the next request.
    EXPECT_TRUE(next.OnResponseStatus("failed"));
    EXPECT_EQ(dword("\\msgtracking\\42\\Center\\View", "Count"), 1u);
}

TEST_F(Trackers, OldLayoutIsDroppedOnceAndDoNotDisplayIsExact) {
    // Written before SetRootKey, so the tracker finds a count with no Version beside it, takes it
    // for the old layout and drops it.
    RegWriteDwordValue(HKEY_CURRENT_USER, "Software\\Veltrane\\Track\\msgtracking\\9\\S\\T",
                       "Count", 5);
    WMsgTracker tracker;
    tracker.SetRootKey(kRoot);
    EXPECT_EQ(dword("\\msgtracking\\9\\S\\T", "Count"), 0u);
    EXPECT_EQ(dword("\\msgtracking", "Version"), 2u);

    tracker.SetDoNotDisplay("42");
    EXPECT_TRUE(tracker.IsDoNotDisplay("42"));
    for (const char* flag : {"01", "true", ""}) {
        RegWriteStringValue(HKEY_CURRENT_USER, "Software\\Veltrane\\Track\\msg\\43", "DNDFlag",
                            flag);
        EXPECT_FALSE(tracker.IsDoNotDisplay("43")) << flag;
    }
}

TEST_F(Trackers, RefusedNamesWriteNothing) {
    WMsgTracker tracker;
    tracker.SetRootKey(kRoot);
    const std::string long_name(256, 'x');
    // A backslash would split the registry key and ]]> would end the CDATA section. Names may have
    // up to 255 characters, so 256 are refused.
    for (const char* bad : {"", "a\\b", "a]]>b", "tab\there", "nl\n", long_name.c_str()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsValidTrackingName(bad));
        // The bad name takes each of the three places in turn with good names in the others, and
        // the part built afterwards must have no entries.
        tracker.TrackMessage(bad, "Center", "View");
        tracker.TrackMessage("1", bad, "View");
        tracker.TrackMessage("1", "Center", bad);
        tracker.SetDoNotDisplay(bad);
    }
    EXPECT_TRUE(IsValidTrackingName(std::string(255, 'x').c_str()));
    EXPECT_TRUE(IsValidTrackingName("ünïcode & <text>"));
    // With nothing tracked the message part is still a complete, empty request, whereas the
    // feature part is an empty string.
    EXPECT_STREQ(tracker.BuildRequestPart().c_str(),
                 "<request version=\"2\" type=\"message_tracking\">\n<messagetracking>"
                 "</messagetracking>\n</request>\n");
    WFeatureTracker features;
    features.SetRootKey(kRoot);
    features.TrackFeature("bad\x01");
    features.TrackFeature("");
    EXPECT_TRUE(features.BuildRequestPart().IsEmpty());
}

TEST_F(Trackers, FeatureUsageResetsBySubtraction) {
    WFeatureTracker tracker;
    tracker.SetRootKey(kRoot);
    EXPECT_TRUE(tracker.BuildRequestPart().IsEmpty());
    for (int i = 0; i < 3; ++i) tracker.TrackFeature("Print");
    tracker.TrackFeature("Save \"as\"");
    // Counts set directly in the registry are picked up as well, but one of 0 is left out of the
    // part.
    RegWriteDwordValue(HKEY_CURRENT_USER, "Software\\Veltrane\\Track\\featureusg", "Big", 200);
    RegWriteDwordValue(HKEY_CURRENT_USER, "Software\\Veltrane\\Track\\featureusg", "Zero", 0);
    EXPECT_STREQ(tracker.BuildRequestPart().c_str(),
                 "<request version=\"1\" type=\"feature_usage_track\">\n<feature_usage_list>\n"
                 "<feature_usage id=\"Print\" usagecount=\"3\" />\n"
                 "<feature_usage id=\"Save &quot;as&quot;\" usagecount=\"1\" />\n"
                 "<feature_usage id=\"Big\" usagecount=\"200\" />\n"
                 "</feature_usage_list>\n</request>\n");
    tracker.TrackFeature("Print");  // counted after the part was built
    EXPECT_TRUE(tracker.OnResponseStatus("nope"));
    EXPECT_EQ(dword("\\featureusg", "Print"), 4u);
    // Print was sent as 3 and stands at 4, so 1 is left; Big goes from 200 to 0.
    EXPECT_TRUE(tracker.OnResponseStatus("Ok"));
    EXPECT_EQ(dword("\\featureusg", "Print"), 1u);
    EXPECT_EQ(dword("\\featureusg", "Big"), 0u);
    EXPECT_EQ(dword("\\featureusg\\Totals", "Print"), 4u);
    // Something else lowered a count below what was sent: it stops at 0.
    EXPECT_FALSE(tracker.BuildRequestPart().IsEmpty());
    RegWriteDwordValue(HKEY_CURRENT_USER, "Software\\Veltrane\\Track\\featureusg", "Print", 0);
    tracker.Reset();
    EXPECT_EQ(dword("\\featureusg", "Print"), 0u);
}

}  // namespace
