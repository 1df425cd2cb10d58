// The calls the page's script makes of the WebAssembly module: one session,
// one tick per call, plain numbers and UTF-8 strings across. The page's
// script (page.js) is the only caller in the browser; the native tests call
// the same functions.
//
// - The page only forwards keys and draws: pacing the ticks is its own (60 a
//   second from its clock), everything else a tick does (frames, the viewer's
//   speed and pause, frame stepping, the end test) is the session's.
// - Text results live in one buffer of the module, valid until the next call
//   that returns text: the script copies them at once.
// - Keys go in as the console's virtual-key numbers: the script maps
//   KeyboardEvent.code to them and writes the held state straight into the
//   byte array of kova_keys().
// - Every text going in is UTF-8 and terminated; nothing here keeps a pointer
//   to it after the call.
#pragma once
#include <cstdint>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define KOVA_WEB_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define KOVA_WEB_EXPORT
#endif

extern "C" {

// A new game from `seed`, played from the keys and recorded (after a played
// game: the session's next game).
KOVA_WEB_EXPORT void kova_start(uint32_t seed);
// A new game as kova_start starts it, raced against the replay `text` drawn
// in the second well ("race your best"); `name` is the panel's name of it.
// 0 with the message in kova_error() (nothing started).
KOVA_WEB_EXPORT int kova_race(uint32_t seed, const char* text, const char* name);
// Starts watching a replay text at 1x; 0 with the message in kova_error().
KOVA_WEB_EXPORT int kova_watch(const char* text, const char* name);
KOVA_WEB_EXPORT const char* kova_error();
// One tick of the session: a frame of play (none while frame stepping waits
// for a key), or the viewer's 0 to 1024 frames of a replay; then the picture.
// Returns how the run stands, as RunEnd numbers: 0 running, 1 game over,
// 2 quit (Escape, or no game started yet), 3 the replay's end, 4 its frames.
KOVA_WEB_EXPORT int kova_tick();
KOVA_WEB_EXPORT int kova_finished();
KOVA_WEB_EXPORT int kova_step_mode();

// 256 bytes: the held state of each virtual key.
KOVA_WEB_EXPORT uint8_t* kova_keys();
KOVA_WEB_EXPORT void kova_release_keys();
// The buttons the touch buttons and gamepads hold, as button bits (left 0x10,
// right 0x20, down 0x40, a 0x08, s 0x04, d 0x02), added to the keys' at every frame.
KOVA_WEB_EXPORT void kova_set_pad_buttons(int buttons);
// "" when `value` is good for the command line option `name` ("--seed" or
// "--speed"), else what the command line says of it ("needs ..., not 'x'").
KOVA_WEB_EXPORT const char* kova_option_refusal(const char* name, const char* value);
// The buttons a key presses under the current bindings (0 for none).
KOVA_WEB_EXPORT int kova_key_buttons(int virtualKey);
// A key's down or up for the coming frame: Escape, F3 and F4 are the frame's
// key events, and any key ends the wait of frame stepping.
KOVA_WEB_EXPORT void kova_key_event(int virtualKey);
// A key pressed while a replay is watched: Space pauses, '.' steps a frame,
// '+' and '-' change the speed, Escape leaves; others are ignored.
KOVA_WEB_EXPORT void kova_viewer_key(int virtualKey);
// The viewer's speed by name ("1/4", "1/2", "1" ... "16", "max"); 0 when it names none.
KOVA_WEB_EXPORT int kova_viewer_speed(const char* name);
// P: pauses the game played (no frame runs) or resumes it, at the next tick.
KOVA_WEB_EXPORT void kova_pause();

// The 80x50 picture last presented: per cell a UTF-16 unit and an attribute.
KOVA_WEB_EXPORT const uint16_t* kova_cells();
// The headless runner's --dump JSON of the current state.
KOVA_WEB_EXPORT const char* kova_dump();
// The current or last game's "kova-replay 1" text (the replay while watching).
KOVA_WEB_EXPORT const char* kova_recording();
// The game-over report ("" when none).
KOVA_WEB_EXPORT const char* kova_report();
// {"frame","level","score","time","grade","end","stepMode","watching","totalFrames","seed",
// "speed","paused","status","gamePaused","keys","ghost","ghostLevel"} as JSON: "end" is "none" before any
// game, else a runEndName; "speed" the viewer's (a name as kova_viewer_speed
// takes it); "status" the viewer's line ("frame N / M  2x"), "" while playing;
// "gamePaused" 1 while P holds the game played; "keys" the keys held in the
// frame shown while watching ("Keys  L . v . S ."), else ""; "ghost" the name
// of the game raced ("" when none) and "ghostLevel" its level.
KOVA_WEB_EXPORT const char* kova_status();

// Replaces the key bindings with a kova.conf text ("" gives the defaults);
// returns "" or the message, leaving the bindings as they were.
KOVA_WEB_EXPORT const char* kova_set_bindings(const char* text);
// The records index line of the finished game (with its newline).
KOVA_WEB_EXPORT const char* kova_game_record(double startMs, const char* file);
// "New personal best: ..." for the finished game against the games of
// `indexText` (records index lines); "" when it set none.
KOVA_WEB_EXPORT const char* kova_best_line(const char* indexText, double startMs, const char* file);
// Up to `count` games of `indexText`, best first, as a JSON array of the
// objects kova --records --json lists (gameRecordJson).
KOVA_WEB_EXPORT const char* kova_best_games(const char* indexText, int count);
// The last `count` games of `indexText` that locked a piece (as kova --records
// lists them without --all), newest first, as kova_best_games gives them: the chart's.
KOVA_WEB_EXPORT const char* kova_last_games(const char* indexText, int count);
// The finished game as one object of kova_best_games (its "sections" too).
KOVA_WEB_EXPORT const char* kova_game_json(double startMs, const char* file);
}
