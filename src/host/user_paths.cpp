#include "host/user_paths.h"

#include <cstdlib>
#include <string_view>

namespace {

std::string variable(EnvLookup env, const char* name) {
    const char* value = env(name);
    return value == nullptr ? std::string() : std::string(value);
}

// $XDG_..._HOME when usable, else $HOME/FALLBACK; "" without either.
std::string xdgBase(EnvLookup env, const char* name, std::string_view fallback) {
    std::string base = variable(env, name);
    if (!base.empty() && base[0] == '/') return base;
    std::string home = variable(env, "HOME");
    if (home.empty()) return {};
    return home + "/" + std::string(fallback);
}

std::string join(const std::string& base, std::string_view tail, PathStyle style) {
    if (base.empty()) return {};
    std::string path = base;
    const char separator = style == PathStyle::Windows ? '\\' : '/';
    if (path.back() != separator && path.back() != '/') path += separator;
    for (char c : tail) path += c == '/' ? separator : c;
    return path;
}

}  // namespace

const char* systemEnv(const char* name) { return std::getenv(name); }

std::string configFilePath(EnvLookup env, PathStyle style) {
    if (style == PathStyle::Windows) return join(variable(env, "APPDATA"), "kova/kova.conf", style);
    return join(xdgBase(env, "XDG_CONFIG_HOME", ".config"), "kova/kova.conf", style);
}

std::string dataFolderPath(EnvLookup env, PathStyle style) {
    if (style == PathStyle::Windows) return join(variable(env, "LOCALAPPDATA"), "kova", style);
    return join(xdgBase(env, "XDG_DATA_HOME", ".local/share"), "kova", style);
}

std::string gamesFolderPath(EnvLookup env, PathStyle style) {
    return join(dataFolderPath(env, style), "games", style);
}
