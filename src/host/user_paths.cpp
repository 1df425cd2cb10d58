/*
 * Builds the config file, data folder and games folder paths from environment variables read
 * through the given lookup. The style argument chooses POSIX or Windows rules, so either can be
 * tried on any build. A value that is not absolute counts as unset. A missing base gives "" all
 * the way down, because join returns "" for an empty base. ignoredPathVariables lists the
 * variables that were set but dropped.
 */
#include "host/user_paths.h"

#include <cstdlib>
#include <string_view>

namespace {

// Unset (null) and empty both become "".
std::string variable(EnvLookup env, const char* name) {
    const char* value = env(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool absolute(const std::string& path, PathStyle style) {
    if (style == PathStyle::Posix) return !path.empty() && path[0] == '/';
    // A drive letter in either case (|0x20 folds upper to lower), then a colon and either slash:
    // "C:\x" or "d:/x". "C:x" and "/x" are not absolute under this style; a path beginning with
    // two backslashes is.
    const bool drive = path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
                       (path[2] == '\\' || path[2] == '/');
    return drive || path.rfind("\\\\", 0) == 0;
}

// The variable's value when it is an absolute path, else "".
std::string absoluteVariable(EnvLookup env, const char* name, PathStyle style) {
    std::string value = variable(env, name);
    return absolute(value, style) ? value : std::string();
}

// $XDG_..._HOME when usable, else $HOME/FALLBACK; "" without either. A
// relative HOME would put files under the current folder: ignored too.
std::string xdgBase(EnvLookup env, const char* name, std::string_view fallback) {
    // With XDG_CONFIG_HOME unset and HOME=/home/p this gives /home/p/.config; configFilePath then
    // adds /kova/kova.conf.
    std::string base = absoluteVariable(env, name, PathStyle::Posix);
    if (!base.empty()) return base;
    std::string home = absoluteVariable(env, "HOME", PathStyle::Posix);
    if (home.empty()) return {};
    return home + "/" + std::string(fallback);
}

// The variables checked by ignoredPathVariables for each style; HOME is among them because xdgBase
// falls back to it.
constexpr const char* PosixVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
constexpr const char* WindowsVariables[] = {"APPDATA", "LOCALAPPDATA"};

std::string join(const std::string& base, std::string_view tail, PathStyle style) {
    if (base.empty()) return {};
    std::string path = base;
    const char separator = style == PathStyle::Windows ? '\\' : '/';
    // The separator is added unless the base already ends in it or '/'. "C:\Data" plus
    // "kova/kova.conf" gives "C:\Data\kova\kova.conf".
    if (path.back() != separator && path.back() != '/') path += separator;
    for (char c : tail) path += c == '/' ? separator : c;
    return path;
}

}  // namespace

const char* systemEnv(const char* name) { return std::getenv(name); }

std::string configFilePath(EnvLookup env, PathStyle style) {
    if (style == PathStyle::Windows) return join(absoluteVariable(env, "APPDATA", style), "kova/kova.conf", style);
    return join(xdgBase(env, "XDG_CONFIG_HOME", ".config"), "kova/kova.conf", style);
}

std::string dataFolderPath(EnvLookup env, PathStyle style) {
    if (style == PathStyle::Windows) return join(absoluteVariable(env, "LOCALAPPDATA", style), "kova", style);
    return join(xdgBase(env, "XDG_DATA_HOME", ".local/share"), "kova", style);
}

std::string gamesFolderPath(EnvLookup env, PathStyle style) {
    return join(dataFolderPath(env, style), "games", style);
}

std::string ignoredPathVariables(EnvLookup env, PathStyle style) {
    std::string names;
    auto check = [&](const char* name) {
        const std::string value = variable(env, name);
        // Only variables set to a relative value are reported; unset or empty ones are not.
        if (value.empty() || absolute(value, style)) return;
        names += (names.empty() ? "" : ", ") + std::string(name) + "='" + value + "'";
    };
    if (style == PathStyle::Windows)
        for (const char* name : WindowsVariables) check(name);
    else
        for (const char* name : PosixVariables) check(name);
    if (names.empty()) return {};
    // HOME='h' alone gives "HOME='h' is not an absolute path...". A comma in the list selects
    // "are" instead.
    return names + (names.find(',') == std::string::npos ? " is" : " are") +
           " not an absolute path and ignored (it would put files under the current folder)";
}
