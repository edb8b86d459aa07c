// The forms of the controls' text setters that borrow a text: each control keeps a copy of
// exactly the part it was lent (a string_view need not end in a NUL), and nothing of the
// caller's buffer, which the caller may change or free right after the call.
#include "UiTestEnv.h"

#include "core/CStringObject.h"
#include "ui/CClipboard.h"
#include "ui/UButton.h"
#include "ui/UImageButton.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"
#include "ui/USwitchableView.h"
#include "ui/UTextView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using uitest::Environment;

namespace {

// The order of the members matters: env is built first because the controls take its main window
// as parent, and it is destroyed last, after them. The label stays null until the first case makes
// it.
struct Controls {
    Environment env;
    std::unique_ptr<ULabel> label;
    UButton button{nullptr, env.mainWindow, 81, 10, 40, 80, 24, 0};
    UTextView field{nullptr, env.mainWindow, 82, 10, 70, 200, 22, 0, true, 0};
    UProgressBar bar{nullptr, env.mainWindow, 83, 10, 100, 200, 20, 0};
    USwitchableView view{nullptr, env.mainWindow, 84, 0, 130, 300, 200, 0, true};
    CClipboard clipboard{env.mainWindow};

    std::string ClipboardText()
    {
        // The bracketed replies differ from the expected text, so a missing or null text fails the
        // comparison instead of crashing the test.
        if (!clipboard.OpenIfText()) return "(no text)";
        std::unique_ptr<CStringObject> text(clipboard.GetText());
        clipboard.Close();
        return text && text->CStr() ? text->CStr() : "(null)";
    }
};

// One control to try: lend passes it the borrowed text, and shown reads back what it holds after
// the caller's buffer has been overwritten.
struct Case {
    const char* name;
    std::function<void(Controls&, std::string_view)> lend;
    std::function<std::string(Controls&)> shown;
};

// Constructing a std::string from a null pointer is undefined, so null becomes a visible word.
std::string Shown(const char* text) { return text ? text : "(null)"; }

}  // namespace

TEST(BorrowedText, EachControlKeepsACopyOfExactlyThePartItWasLent)
{
    Controls c;
    c.view.ShowTitleBar(true, nullptr);
    const std::vector<Case> cases = {
        {"label made with the text",
         [](Controls& c, std::string_view text) {
             // The next case sets the text of this label, so this one has to run first.
             c.label = std::make_unique<ULabel>(nullptr, c.env.mainWindow, 80, 10, 10, 100, 20, text);
         },
         [](Controls& c) { return Shown(c.label->GetText()); }},
        {"label text", [](Controls& c, std::string_view text) { c.label->SetText(text); },
         [](Controls& c) { return Shown(c.label->GetText()); }},
        {"button text", [](Controls& c, std::string_view text) { c.button.SetText(text); },
         [](Controls& c) { return Shown(c.button.GetText()); }},
        {"text field", [](Controls& c, std::string_view text) { c.field.SetText(text); },
         [](Controls& c) {
             // Reads the text from the window as well as from the control, since the two are
             // stored separately.
             char window[64] = {};
             GetWindowTextA(c.field.GetHwnd(), window, sizeof window);
             return Shown(c.field.GetText()) + "|" + window;
         }},
        {"progress caption", [](Controls& c, std::string_view text) { c.bar.SetCaption(text); },
         [](Controls& c) { return Shown(c.bar.GetCaption()->CStr()); }},
        {"view title", [](Controls& c, std::string_view text) { c.view.SetTitle(text, false); },
         [](Controls& c) { return Shown(c.view.GetTitle()->CStr()) + "|" + Shown(c.view.GetTitleBar()->GetText()); }},
        {"clipboard",
         [](Controls& c, std::string_view text) {
             ASSERT_TRUE(c.clipboard.Open());
             // Emptying the opened clipboard gives its window ownership, which Windows needs
             // before new data can be set.
             ASSERT_TRUE(c.clipboard.Empty());
             EXPECT_TRUE(c.clipboard.SetText(text));
             c.clipboard.Close();
         },
         [](Controls& c) { return c.ClipboardText(); }},
    };
    const std::string expected = "Strand \xC3\xA4 2024";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The tail follows directly in memory, so a control that looked for a NUL instead of using
        // the length would show it too.
        std::string source = expected + "|the rest of the caller's line";
        test.lend(c, std::string_view(source).substr(0, expected.size()));
        // Overwriting at the same length reuses the buffer, so a control that had kept a pointer
        // into it would now show '#' characters.
        source.assign(source.size(), '#');
        const std::string shown = test.shown(c);
        // Some cases show the text twice (kept and on screen), separated by '|'.
        for (size_t start = 0; start <= shown.size();) {
            // Without another '|' the part runs to the end of the text. Two 14-byte copies are
            // checked at 0 to 14 and 15 to 29; then start is 30 and the loop ends. An empty result
            // is still compared once, and fails.
            const size_t end = std::min(shown.find('|', start), shown.size());
            EXPECT_EQ(shown.substr(start, end - start), expected);
            start = end + 1;
        }
    }
}

// An empty text is a text: the control shows nothing rather than keeping what it showed before.
TEST(BorrowedText, AnEmptyTextReplacesTheShownOne)
{
    Controls c;
    ULabel label(nullptr, c.env.mainWindow, 80, 10, 10, 100, 20, std::string_view("Dünen"));
    // A default string_view has a null data pointer and length 0; the label must store it as ""
    // and not as null.
    label.SetText(std::string_view());
    EXPECT_STREQ(label.GetText(), "");
    c.button.SetText(std::string_view());
    EXPECT_STREQ(c.button.GetText(), "");
    // Gives the field something to lose, so that the empty text has to replace it.
    c.field.SetText("Dünen");
    c.field.SetText(std::string_view());
    EXPECT_STREQ(c.field.GetText(), "");
}
