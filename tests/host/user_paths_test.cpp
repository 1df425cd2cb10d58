/*
 * Tests how the config file and games folder paths are built from environment variables under each
 * path style. A file-wide map serves as the environment: lookup reads it, and each case replaces
 * the map before calling the path functions. Relative or empty values are expected to be dropped,
 * and the variables dropped this way are reported in one message.
 */
#include "host/user_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::map<std::string, std::string> environment;

// Returns null for a name missing from the map, so an unset variable differs from one set to "".
// The returned pointer stays valid only until environment is next reassigned.
const char* lookup(const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

// An empty config or games string means no path is expected under that environment.
struct Case {
    const char* what;
    PathStyle style;
    std::map<std::string, std::string> env;
    const char* config;
    const char* games;
};

TEST(UserPaths, FollowEachSystemsCustom) {
    const Case cases[] = {
        {"XDG folders", PathStyle::Posix, {{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d/"}},
         "/c/kova/kova.conf", "/d/kova/games"},
        {"HOME alone", PathStyle::Posix, {{"HOME", "/home/p"}}, "/home/p/.config/kova/kova.conf",
         "/home/p/.local/share/kova/games"},
        {"empty or relative XDG values are ignored", PathStyle::Posix,
         {{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "rel/data"}},
         "/home/p/.config/kova/kova.conf", "/home/p/.local/share/kova/games"},
        {"nowhere", PathStyle::Posix, {}, "", ""},
        {"a relative HOME would be the current folder's: ignored", PathStyle::Posix, {{"HOME", "relhome"}}, "", ""},
        {"a relative HOME under absolute XDG folders does not matter", PathStyle::Posix,
         {{"HOME", "rel"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}}, "/c/kova/kova.conf", "/d/kova/games"},
        {"Windows ignores relative folders", PathStyle::Windows, {{"APPDATA", "Roaming"}, {"LOCALAPPDATA", "C:Local"}},
         "", ""},
        {"Windows takes a share's folders", PathStyle::Windows,
         {{"APPDATA", "\\\\server\\p"}, {"LOCALAPPDATA", "D:/p"}}, "\\\\server\\p\\kova\\kova.conf",
         "D:/p\\kova\\games"},
        {"Windows", PathStyle::Windows,
         {{"APPDATA", "C:\\Users\\p\\AppData\\Roaming"}, {"LOCALAPPDATA", "C:\\Users\\p\\AppData\\Local"}},
         "C:\\Users\\p\\AppData\\Roaming\\kova\\kova.conf", "C:\\Users\\p\\AppData\\Local\\kova\\games"},
        {"Windows ignores XDG", PathStyle::Windows, {{"XDG_DATA_HOME", "/d"}, {"HOME", "/home/p"}}, "", ""},
    };
    // Each case replaces the whole map, so no variable from an earlier case leaks into the next.
    for (const Case& c : cases) {
        environment = c.env;
        EXPECT_EQ(configFilePath(lookup, c.style), c.config) << c.what;
        EXPECT_EQ(gamesFolderPath(lookup, c.style), c.games) << c.what;
    }
}

// The player is told once which variables were passed over.
TEST(UserPaths, SayWhichVariablesAreIgnored) {
    environment = {{"HOME", "/home/p"}};
    EXPECT_EQ(ignoredPathVariables(lookup, PathStyle::Posix), "");
    // The empty XDG_CONFIG_HOME is passed over silently; only relative values are named, and HOME
    // is listed before XDG_DATA_HOME.
    environment = {{"HOME", "relhome"}, {"XDG_DATA_HOME", "d"}, {"XDG_CONFIG_HOME", ""}};
    EXPECT_EQ(ignoredPathVariables(lookup, PathStyle::Posix),
              "HOME='relhome', XDG_DATA_HOME='d' are not an absolute path and ignored (it would put files under the "
              "current folder)");
    // Under the Windows style the relative HOME goes unmentioned, because only Windows variables
    // are checked.
    environment = {{"LOCALAPPDATA", "Local"}, {"HOME", "rel"}};
    EXPECT_EQ(ignoredPathVariables(lookup, PathStyle::Windows),
              "LOCALAPPDATA='Local' is not an absolute path and ignored (it would put files under the current folder)");
}

}  // namespace
