// The terminal's own sequences (xterm and kitty) that terminfo does not
// hold, shared by the terminal backend's keys and restore.
#pragma once

constexpr const char* TitlePush = "\x1b[22;0t";
constexpr const char* TitlePop = "\x1b[23;0t";
constexpr const char* FocusOn = "\x1b[?1004h";
constexpr const char* FocusOff = "\x1b[?1004l";
// Kitty flags 1 (disambiguate) | 2 (event types) | 8 (all keys as escape codes).
constexpr const char* KittyQuery = "\x1b[?u\x1b[c";
constexpr const char* KittyPush = "\x1b[>11u";
constexpr const char* KittyPop = "\x1b[<u";
// win32-input-mode: the query (DECRQM), on and off.
constexpr const char* Win32Query = "\x1b[?9001$p";
constexpr const char* Win32On = "\x1b[?9001h";
constexpr const char* Win32Off = "\x1b[?9001l";
