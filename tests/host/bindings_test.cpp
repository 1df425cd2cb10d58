/*
 * Tests key bindings, held as a table from key code to button together with a list of the bound
 * pairs. parseBindings builds them from kova.conf text: it starts from the defaults and moves each
 * button named in the text to the keys listed for it. On any error it returns false with a message
 * naming the file and line, and leaves the caller's bindings as they were. loadBindings reads
 * either a given file or the default config file, found through an environment lookup. A missing
 * default file counts as the defaults, but a missing given file is an error.
 */
#include "host/bindings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/platform.h"
#include "support/temp_dir.h"

namespace {

// Every key that presses a button, as "KEY=button" words in key order.
std::string describe(const KeyBindings& bindings) {
    std::string text;
    // Keys are walked in code order, not name order, which is why Tab and Enter come before Left
    // in the expected strings.
    for (int key = 0; key < KeyCodeCount; ++key) {
        const ButtonBits button = bindings.buttons[key];
        if (button == 0) continue;
        if (!text.empty()) text += ' ';
        text += std::string(keyNameOf(static_cast<uint16_t>(key))) + "=" + buttonNameOf(button);
    }
    return text;
}

// The list form must hold exactly what the table holds.
void expectListMatchesTable(const KeyBindings& bindings) {
    int inTable = 0;
    // boundCount must equal this count of non-zero table entries, and each listed pair must agree
    // with the table.
    for (ButtonBits button : bindings.buttons) inTable += button != 0;
    ASSERT_EQ(bindings.boundCount, inTable);
    for (int i = 0; i < bindings.boundCount; ++i)
        EXPECT_EQ(bindings.buttons[bindings.bound[i].key], bindings.bound[i].button);
}

// The default keys in the order describe writes them. This is the expected text for any file that
// changes no binding.
const std::string Defaults = "Enter=enter Left=left Up=up Right=right Down=down A=a D=d S=s";

TEST(Bindings, DefaultsAreTheKeysTheGameAlwaysPolled) {
    const KeyBindings bindings = defaultBindings();
    EXPECT_EQ(describe(bindings), Defaults);
    expectListMatchesTable(bindings);
    EXPECT_EQ(buttonsOfKey(bindings, Vk::Left), BtnLeft);
    EXPECT_EQ(buttonsOfKey(bindings, Vk::Return), BtnEnter);
    EXPECT_EQ(buttonsOfKey(bindings, Vk::Escape), 0);
    // Escape and a code with no binding both give 0.
    EXPECT_EQ(buttonsOfKey(bindings, 0x1234), 0);
}

struct GoodCase {
    const char* what;
    const char* text;
    const char* expected;
};

// Each case starts from zeroed bindings, so the defaults in the results come from parseBindings
// itself.
TEST(Bindings, ReadsWhatAPlayerWrites) {
    // Key names match in any case. Spaces around = and commas are ignored, and # starts a comment
    // that runs to the end of the line. A key listed twice for one button binds it once, and a
    // leading byte order mark is skipped.
    const GoodCase cases[] = {
        {"empty file", "", Defaults.c_str()},
        {"comments and blank lines", "# my keys\n\n   # indented\n", Defaults.c_str()},
        {"one button moved, the others keep theirs", "left = j\n",
         "Enter=enter Up=up Right=right Down=down A=a D=d J=left S=s"},
        {"several keys, any case, spaces, CRLF, trailing comment", "LEFT=left ,J , h # vi\r\nRight = l, RIGHT\r\n",
         "Enter=enter Left=left Up=up Right=right Down=down A=a D=d H=left J=left L=right S=s"},
        {"swapping two buttons' keys on two lines", "a = S\ns = A\n",
         "Enter=enter Left=left Up=up Right=right Down=down A=s D=d S=a"},
        {"named keys, digits, function keys and punctuation", "up = Space, Tab\ndown = 2, F12\nenter = Return, Comma, /\n",
         "Tab=up Enter=enter Space=up Left=left Right=right 2=down A=a D=d S=s F12=down Comma=enter Slash=enter"},
        {"a key listed twice for one button", "d = k, K\n", "Enter=enter Left=left Up=up Right=right Down=down A=a K=d S=s"},
        {"a last line without a newline", "left = PageUp", "Enter=enter PageUp=left Up=up Right=right Down=down A=a D=d S=s"},
        {"a byte order mark, as some editors write", "\xEF\xBB\xBFleft = j\n",
         "Enter=enter Up=up Right=right Down=down A=a D=d J=left S=s"},
    };
    for (const GoodCase& c : cases) {
        KeyBindings bindings{};
        std::string error;
        ASSERT_TRUE(parseBindings(c.text, "kova.conf", bindings, error)) << c.what << ": " << error;
        EXPECT_EQ(describe(bindings), c.expected) << c.what;
        expectListMatchesTable(bindings);
    }
}

// Every key name kova.conf knows, as the message about an unknown key lists them.
const std::string KeyNames =
    " (the keys are A-Z 0-9 F1-F12 Left Right Up Down Enter Return Space Tab Backspace Insert Delete Home End "
    "PageUp PageDown Semicolon ; Equals Comma Minus - Period . Slash / Backquote ` LeftBracket [ Backslash \\ "
    "RightBracket ] Quote ')";

struct BadCase {
    const char* text;
    std::string expected;  // the whole message
};

// Each refused file starts from the defaults. The message is compared whole: the file name, a
// colon, the line number, then the reason.
TEST(Bindings, RefusesABadFileNamingItsLine) {
    // A button takes all its keys on one line, at most 8 of them. A key serves only one button,
    // and Escape, F3 and F4 are kept back. A key that is still another button's default is refused
    // unless that button gets a line of its own; "a = S" then "s = A" is accepted.
    const BadCase cases[] = {
        {"# keys\njump = Space\n", "kova.conf:2: unknown button 'jump' (the buttons are left right up down a s d enter)"},
        {"left = Lft\n", "kova.conf:1: unknown key 'Lft'" + KeyNames},
        {"left = F13\n", "kova.conf:1: unknown key 'F13'" + KeyNames},
        {"left = F0\n", "kova.conf:1: unknown key 'F0'" + KeyNames},
        {"left = jk\n", "kova.conf:1: unknown key 'jk'" + KeyNames},
        {"left\n", "kova.conf:1: expected BUTTON = KEY[, KEY...], not 'left'"},
        {"\n\nleft =   # nothing\n", "kova.conf:3: left is left with no key"},
        {"left = j,\n", "kova.conf:1: a key name is missing next to a comma"},
        {"left = j\nright = J\n", "kova.conf:2: J is bound to two buttons: left (line 1) and right"},
        {"left = j\n# x\nleft = k\n", "kova.conf:3: left is already bound on line 1; list all its keys on one line"},
        {"# A is still a's own key\n\ns = A\n",
         "kova.conf:3: A is bound to two buttons: s and a (its default key); give a a line of its own"},
        {"enter = Escape\n", "kova.conf:1: Escape cannot be bound: it quits"},
        {"enter = esc\n", "kova.conf:1: Esc cannot be bound: it quits"},
        {"down = F3\n", "kova.conf:1: F3 cannot be bound: it turns frame stepping on"},
        {"down = j, f4\n", "kova.conf:1: F4 cannot be bound: it turns frame stepping off"},
        {"up = 1, 2, 3, 4, 5, 6, 7, 8, 9\n", "kova.conf:1: up has more than 8 keys"},
    };
    for (const BadCase& c : cases) {
        KeyBindings bindings = defaultBindings();
        std::string error;
        EXPECT_FALSE(parseBindings(c.text, "kova.conf", bindings, error)) << c.text;
        EXPECT_EQ(error, c.expected) << c.text;
        EXPECT_EQ(describe(bindings), Defaults) << "a refused file changed the bindings: " << c.text;
    }
}

// Every named code except Escape must map back to itself through keyCodeOf. The expected total of
// 73 named keys fails the test if a name is added or lost.
TEST(Bindings, EveryKeyNameRoundTrips) {
    int named = 0;
    for (int key = 0; key < KeyCodeCount; ++key) {
        const char* name = keyNameOf(static_cast<uint16_t>(key));
        if (name == nullptr || key == Vk::Escape) continue;
        ++named;
        EXPECT_EQ(keyCodeOf(name), key) << name;
    }
    EXPECT_EQ(named, 4 + 26 + 10 + 12 + 10 + 11);  // arrows, letters, digits, F-keys, named keys, punctuation
    EXPECT_EQ(keyCodeOf("f1"), 0x70);
    EXPECT_EQ(keyCodeOf("pagedown"), 0x22);
    EXPECT_EQ(keyCodeOf(""), 0);
}

// Gives loadBindings a made-up environment. lookup is a plain static function, so it reaches the
// fixture's map through the static current pointer that SetUp sets.
class BindingsFile : public kovatest::TempDirTest {
protected:
    std::map<std::string, std::string> env;
    static BindingsFile* current;

    static const char* lookup(const char* name) {
        auto found = current->env.find(name);
        // A name missing from the map gives null, as an unset variable does.
        return found == current->env.end() ? nullptr : found->second.c_str();
    }
    void SetUp() override {
        TempDirTest::SetUp();
        current = this;
        // Both config roots point at the temporary folder, so the default file is
        // dir/kova/kova.conf whichever variable the platform reads.
        env["XDG_CONFIG_HOME"] = dir.string();
        env["APPDATA"] = dir.string();  // the same place on Windows
    }
};
BindingsFile* BindingsFile::current = nullptr;

// A default file that does not exist is no error, whether the config roots are set or no variable
// is set at all.
TEST_F(BindingsFile, AMissingDefaultFileMeansTheDefaults) {
    KeyBindings bindings{};
    std::string error;
    ASSERT_TRUE(loadBindings("", bindings, error, lookup)) << error;
    EXPECT_EQ(describe(bindings), Defaults);
    env.clear();  // no HOME either: nowhere to look
    ASSERT_TRUE(loadBindings("", bindings, error, lookup)) << error;
    EXPECT_EQ(describe(bindings), Defaults);
}

// A given path replaces the default file rather than adding to it. An error in the default file is
// reported under the path that configFilePath gives.
TEST_F(BindingsFile, TheDefaultFileAndConfigAreRead) {
    std::filesystem::create_directories(dir / "kova");
    write("kova/kova.conf", "left = j\n");
    const std::string other = write("other.conf", "right = l\n");
    KeyBindings bindings{};
    std::string error;
    ASSERT_TRUE(loadBindings("", bindings, error, lookup)) << error;
    EXPECT_EQ(buttonsOfKey(bindings, 'J'), BtnLeft);
    ASSERT_TRUE(loadBindings(other, bindings, error, lookup)) << error;
    EXPECT_EQ(buttonsOfKey(bindings, 'L'), BtnRight);
    EXPECT_EQ(buttonsOfKey(bindings, 'J'), 0) << "--config replaces the default file";

    write("kova/kova.conf", "left = j\nright = J\n");
    EXPECT_FALSE(loadBindings("", bindings, error, lookup));
    EXPECT_EQ(error, configFilePath(lookup) + ":2: J is bound to two buttons: left (line 1) and right");
}

// A named file that cannot be opened, a folder, and a file of 100000 bytes are each refused with
// their path first.
TEST_F(BindingsFile, AConfigFileThatCannotBeReadIsRefused) {
    KeyBindings bindings{};
    std::string error;
    const std::string missing = (dir / "missing.conf").string();
    EXPECT_FALSE(loadBindings(missing, bindings, error, lookup));
    EXPECT_EQ(error, missing + ": cannot open: No such file or directory");
    EXPECT_FALSE(loadBindings(dir.string(), bindings, error, lookup)) << "a folder";
    EXPECT_EQ(error.rfind(dir.string() + ": cannot ", 0), 0u) << error;  // open on some systems, read on others
    const std::string huge = write("huge.conf", std::string(100000, '#'));
    EXPECT_FALSE(loadBindings(huge, bindings, error, lookup));
    EXPECT_EQ(error, huge + ": too large for a key bindings file");
}

}  // namespace
