// Where a player's own files live: the key bindings and the games kept.
// Called by the program entry (the --config and --records paths) and by the
// code that records every game.
//
// - Follows each system's custom: XDG_CONFIG_HOME and XDG_DATA_HOME (else
//   ~/.config and ~/.local/share) on POSIX, APPDATA and LOCALAPPDATA on Windows.
//   A variable that is empty or not an absolute path (XDG's, HOME, APPDATA) is
//   ignored, as the XDG rules say: a relative one would put the player's files
//   under whatever folder the program was started in.
// - The environment comes in through a lookup function, so tests try both
//   systems' rules on any system.
// - An empty path means there is no such place (no HOME): the caller then
//   keeps nothing and says so, and never writes into the current folder.
#pragma once
#include <string>

// Returns the variable's value, or null when it is not set.
using EnvLookup = const char* (*)(const char* name);
// std::getenv.
const char* systemEnv(const char* name);

enum class PathStyle { Posix, Windows };
#ifdef _WIN32
constexpr PathStyle NativePathStyle = PathStyle::Windows;
#else
constexpr PathStyle NativePathStyle = PathStyle::Posix;
#endif

// .../kova/kova.conf
std::string configFilePath(EnvLookup env = systemEnv, PathStyle style = NativePathStyle);
// .../kova: the records index lives here, the replay files in its games folder.
std::string dataFolderPath(EnvLookup env = systemEnv, PathStyle style = NativePathStyle);
// .../kova/games
std::string gamesFolderPath(EnvLookup env = systemEnv, PathStyle style = NativePathStyle);
// "HOME='rel' is not an absolute path and ignored (...)" for the variables
// set to relative paths, for the player to be told once; "" when none is.
std::string ignoredPathVariables(EnvLookup env = systemEnv, PathStyle style = NativePathStyle);
