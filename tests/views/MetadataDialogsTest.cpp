// The organising views' metadata helpers on the offscreen platform: the text predicates and
// the GPS position dialog with its degree/minute/second round trip.
#include "core/BusCodes.h"
#include "views/organise/metadata/CTextPredicate.h"
#include "views/organise/metadata/GpsTextPair.h"
#include "views/organise/metadata/UDialogDms.h"

#include "core/CStringObject.h"
#include "imaging/CGpsFormatter.h"
#include "ui/UTextView.h"
#include "ui/UiTestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

using uitest::Environment;
using uitest::Script;

namespace {

// A predicate that answers a fixed result and counts its calls.
class FixedPredicate : public CTextPredicate
{
public:
    // The counter belongs to the caller and must outlive the predicate; keeping it outside lets a
    // test read it after the predicate has been handed over.
    explicit FixedPredicate(bool answer, int* calls) : answer(answer), calls(calls) {}
    bool Matches(const char*) override
    {
        ++*calls;
        return answer;
    }

private:
    bool answer;
    int* calls;
};

TEST(TextPredicates, ContainsIgnoresCaseOnBothSides)
{
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"BEACH", "a beach at dawn", true},
        {"beach", "A BEACH AT DAWN", true},
        {"Beach", "", false},
        {"a beach at dawn!", "a beach at dawn", false},   // longer than the text
        {"", "anything", true},
        {"dawn", "Dämmerung", false},
    };
    for (const auto& c : cases) {
        CContainsTextPredicate predicate(new CStringObject(c.pattern));
        EXPECT_EQ(predicate.Matches(c.text), c.matches) << c.pattern << " in " << c.text;
    }
}

// The guard has to answer a null text itself: the wrapped predicate would say false, yet the
// result is true and its counter stays at 0. A real text reaches it, which moves the counter to 1
// and lets the false through.
TEST(TextPredicates, NullTextMatchesWhateverThePredicate)
{
    CContainsTextPredicate contains(new CStringObject("never"));
    EXPECT_TRUE(contains.Matches(nullptr));
    int calls = 0;
    CTextPredicateGuard guardNo(new FixedPredicate(false, &calls));
    EXPECT_TRUE(guardNo.Matches(nullptr));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(guardNo.Matches("text"));
    EXPECT_EQ(calls, 1);
    CTextPredicateGuard guardContains(new CContainsTextPredicate(new CStringObject("Pier")));
    EXPECT_TRUE(guardContains.Matches("the old pier"));
    EXPECT_FALSE(guardContains.Matches("the old harbour"));
}

// The flag picks the letters: 1 gives N or S, 0 gives E or W. For 48.856514 the fraction times 60
// is 51.39084 minutes, and 0.39084 times 60 is 23.4504 seconds, shown as 23.45. Zero takes S or W
// here, and text that is not a number comes out like 0.
TEST(GpsFormatterRounded, KeepsHundredthsOfASecondAndCarries)
{
    const struct {
        const char* decimal;
        int latitude;
        const char* expected;
    } cases[] = {
        {"48.856514", 1, "N 48d 51m 23.45s"},
        {"-48.856514", 1, "S 48d 51m 23.45s"},
        {"0", 1, "S 0d 0m 0.00s"},
        {"0", 0, "W 0d 0m 0.00s"},
        {"8.5", 0, "E 8d 30m 0.00s"},
        {"-8.5", 0, "W 8d 30m 0.00s"},
        {"10.9999999999", 1, "N 11d 0m 0.00s"},   // 59.99999 s rounds up into the next degree
        {"abc", 1, "S 0d 0m 0.00s"},
    };
    CGpsFormatter gps;
    for (const auto& c : cases)
        EXPECT_STREQ(gps.FormatRounded(c.decimal, c.latitude), c.expected) << c.decimal;
}

// The dialog and the sink listen on the same controller, so the texts sent on OK can be read from
// resultSink after the loop. env is the last member, hence built after the sink and torn down
// before it.
class GpsDialog : public ::testing::Test {
protected:
    // Opens the dialog as the application's factory does and runs the steps in its loop.
    INT_PTR RunDialog(UDialogDms* dialog, std::deque<std::function<bool()>> steps)
    {
        UDialog::SetCurrentDialog(dialog);
        g_controler->AddListener(dialog);
        g_controler->AddListener(&resultSink);
        dialog->SetPrefs(env.prefs.get());
        // This step goes in front of the caller's steps and is true only once the window exists,
        // as those steps read its handle and its edits.
        steps.push_front([dialog] { return dialog->GetHwnd() != nullptr; });
        Script script(std::move(steps));
        const INT_PTR result = dialog->Run(2000, true);
        // Both listeners leave the controller before the method returns, because the callers
        // delete the dialog next and the sink dies with the fixture.
        g_controler->RemoveListener(&resultSink);
        g_controler->RemoveListener(dialog);
        return result;
    }

    static GpsTextPair* Pair(const char* latitude, const char* longitude)
    {
        // The braces zero both arrays, and copying at most size minus one characters leaves the
        // last byte zero, so a text that is too long is cut but still terminated.
        auto* pair = new GpsTextPair{};
        std::strncpy(pair->latitude, latitude, sizeof pair->latitude - 1);
        std::strncpy(pair->longitude, longitude, sizeof pair->longitude - 1);
        return pair;
    }

    // Stands in for the image information view, which takes bus message 241.
    struct ResultSink : CRootObject {
        bool HandleMessage(int32_t code, BusWord lat, BusWord lon, BusWord) override
        {
            if (code != bus::kGpsTexts)
                return false;
            ++count;
            // Both words carry pointers to C strings; they are copied into std::string so that the
            // checks can run after the dialog is deleted.
            latitude = reinterpret_cast<const char*>(lat);
            longitude = reinterpret_cast<const char*>(lon);
            return true;
        }
        int count = 0;
        std::string latitude, longitude;
    } resultSink;

    Environment env;
};

TEST_F(GpsDialog, RoundTripWithoutAnEditKeepsTheSeconds)
{
    auto* dialog = new UDialogDms(nullptr, nullptr, env.mainWindow);
    dialog->SetCursorPosition(600, 500);
    dialog->SetTextPair(Pair("N 48d 51m 23.45s", "E 2d 17m 40.2s"));
    std::string shownLat, shownLon;
    RunDialog(dialog, {[&] {
                           shownLat = dialog->GetLatitudeEdit()->GetText();
                           shownLon = dialog->GetLongitudeEdit()->GetText();
                           RECT rect{};
                           GetWindowRect(dialog->GetHwnd(), &rect);
                           // The window opens up and to the left of the cursor position, with
                           // margins of 10 and 40 beyond the client size.
                           EXPECT_EQ(rect.left, 600 - UDialogDms::kClientWidth - 10);
                           EXPECT_EQ(rect.top, 500 - UDialogDms::kClientHeight - 40);
                           dialog->HandleMessage(UDialogDms::kOkButton, 0, 0, 0);
                           return true;
                       }});
    delete dialog;
    // 48 + 51/60 + 23.45/3600 is 48.8565139, and an edit holding six decimals is off by at most
    // 0.0000005, within the tolerance.
    EXPECT_NEAR(std::stod(shownLat), 48.0 + 51.0 / 60 + 23.45 / 3600, 1e-6);
    EXPECT_NEAR(std::stod(shownLon), 2.0 + 17.0 / 60 + 40.2 / 3600, 1e-6);
    ASSERT_EQ(resultSink.count, 1);
    // The sixth decimal of a degree is worth 0.0036 seconds, so hundredths of a second survive the
    // way through the edits: 48.856514 gives 23.4504 and so 23.45 again.
    EXPECT_EQ(resultSink.latitude, "N 48d 51m 23.45s");
    EXPECT_EQ(resultSink.longitude, "E 2d 17m 40.20s");
}

TEST_F(GpsDialog, HemispheresEmptyEditsEnterAndCancel)
{
    // West negates a longitude but not a latitude; an empty edit keeps the dialog open.
    auto* dialog = new UDialogDms(nullptr, nullptr, env.mainWindow);
    dialog->SetTextPair(Pair("W 8d 30m 0s", "W 8d 30m 0s"));
    bool stayedOpen = false;
    RunDialog(dialog, {[&] {
                           EXPECT_STREQ(dialog->GetLatitudeEdit()->GetText(), "8.500000");
                           EXPECT_STREQ(dialog->GetLongitudeEdit()->GetText(), "-8.500000");
                           // Enter in one edit moves to the other, and back.
                           dialog->HandleMessage(UDialogDms::kLatitudeEdit, 0, 0,
                                                 reinterpret_cast<BusWord>(new CStringObject("x")));
                           EXPECT_TRUE(dialog->GetLongitudeEdit()->HasFocus());
                           // This time no text object comes with the message, and the focus moves
                           // all the same.
                           dialog->HandleMessage(UDialogDms::kLongitudeEdit, 0, 0, 0);
                           EXPECT_TRUE(dialog->GetLatitudeEdit()->HasFocus());
                           dialog->GetLatitudeEdit()->SetText(new CStringObject(""));
                           dialog->HandleMessage(UDialogDms::kOkButton, 0, 0, 0);
                           stayedOpen = dialog->GetHwnd() != nullptr && IsWindow(dialog->GetHwnd());
                           dialog->GetLatitudeEdit()->SetText(new CStringObject("0"));
                           dialog->GetLongitudeEdit()->SetText(new CStringObject("-0.5"));
                           dialog->HandleMessage(UDialogDms::kOkButton, 0, 0, 0);
                           return true;
                       }});
    delete dialog;
    EXPECT_TRUE(stayedOpen);
    // One message although OK was pressed twice: the press with the empty latitude sent nothing.
    ASSERT_EQ(resultSink.count, 1);
    EXPECT_EQ(resultSink.latitude, "S 0d 0m 0.00s");
    EXPECT_EQ(resultSink.longitude, "W 0d 30m 0.00s");

    auto* empty = new UDialogDms(nullptr, nullptr, env.mainWindow);
    // The empty latitude also blanks the longitude, although that text is complete.
    empty->SetTextPair(Pair("", "E 1d 0m 0s"));
    RunDialog(empty, {[&] {
                          EXPECT_STREQ(empty->GetLatitudeEdit()->GetText(), "");
                          EXPECT_STREQ(empty->GetLongitudeEdit()->GetText(), "");
                          empty->HandleMessage(UDialogDms::kCancelButton, 0, 0, 0);
                          return true;
                      }});
    delete empty;
    // The sink is shared by both dialogs, so a count that is still 1 means that Cancel sent no
    // message.
    EXPECT_EQ(resultSink.count, 1);
}

}  // namespace
