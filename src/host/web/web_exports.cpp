/*
 * Exposes the WebAssembly module's C entry points over one lazily made WebSession: each call
 * forwards to the web session or its platform and returns an int or a terminated UTF-8 string.
 * Text results go through give(), which keeps them in one static string, so a returned pointer
 * lasts only until the next text-returning call. Messages from kova_race and kova_watch wait in
 * errorText for kova_error. The records calls build the finished game's GameRecord and parse the
 * page's index text anew on each call.
 */
#include "host/web/web_exports.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/clock.h"
#include "host/json_text.h"
#include "host/options.h"
#include "host/replay_viewer.h"
#include "host/records.h"
#include "host/utf8.h"
#include "host/web/web_session.h"

namespace {

// The page's one session, made at the first call.
WebSession& session() {
    // Made by the first call that reaches it; every export shares this instance, so the game
    // kova_start begins is the one kova_tick steps and kova_cells shows.
    static const std::unique_ptr<WebSession> instance = std::make_unique<WebSession>();
    return *instance;
}

std::string& textOut() {
    static std::string text;
    return text;
}

// The text is moved into the shared buffer, so the pointer from kova_dump is no longer valid once
// kova_status or any other text call runs.
const char* give(std::string text) {
    textOut() = std::move(text);
    return textOut().c_str();
}

// Cleared at the start of kova_race and kova_watch and kept apart from give's buffer, so a later
// text call does not overwrite the message.
std::string errorText;

// Before any game the run never started, so its end field means nothing yet and "none" is reported
// instead.
const char* endName(const WebSession& web) { return web.run->started ? runEndName(web.run->end) : "none"; }

// The records of an index text; lines that are not whole entries are skipped.
std::vector<GameRecord> parseIndex(std::string_view text) {
    std::vector<GameRecord> games;
    RecordsRead read;
    parseGameRecords(text, games, read);
    return games;
}

// Truncates the page's milliseconds toward zero: 1712.9 becomes 1712.
int64_t wholeMs(double ms) { return static_cast<int64_t>(ms); }

}  // namespace

extern "C" {

void kova_start(uint32_t seed) { startWebGame(session(), seed); }

int kova_race(uint32_t seed, const char* text, const char* name) {
    errorText.clear();
    return startWebRace(session(), seed, text, name, errorText) ? 1 : 0;
}

int kova_watch(const char* text, const char* name) {
    errorText.clear();
    return startWebReplay(session(), text, name, errorText) ? 1 : 0;
}

const char* kova_error() { return errorText.c_str(); }

// The RunEnd value is passed as its number, which the header lists for the script.
int kova_tick() { return static_cast<int>(tickWebSession(session())); }

int kova_finished() { return webFinished(session()) ? 1 : 0; }

int kova_step_mode() { return session().run->loop.stepMode ? 1 : 0; }

uint8_t* kova_keys() { return session().platform.heldKeys(); }

void kova_release_keys() { session().platform.releaseAllKeys(); }

// Only the low eight bits reach the platform: 0x170 becomes 0x70, which is left, right and down.
void kova_set_pad_buttons(int buttons) { session().platform.setPadButtons(static_cast<ButtonBits>(buttons & 0xFF)); }

const char* kova_option_refusal(const char* name, const char* value) {
    const std::string_view option = name;
    uint32_t seed = 0;
    // The parsed seed is thrown away; only the refusal matters, and an empty string means the
    // value is accepted.
    if (option == "--seed") return give(parseSeedValue(value, seed) ? std::string() : seedRefusal(value));
    if (option == "--speed") return give(parseViewerSpeed(value) >= 0 ? std::string() : speedRefusal(value));
    return give("unknown option");
}

int kova_key_buttons(int virtualKey) {
    // Key 0 and numbers at or past WebKeyCount press nothing, so an out-of-range number from the
    // script is never looked up.
    return virtualKey > 0 && virtualKey < WebKeyCount ? buttonsOfKey(session().bindings, static_cast<uint16_t>(virtualKey))
                                                      : 0;
}

void kova_key_event(int virtualKey) {
    if (virtualKey > 0 && virtualKey < WebKeyCount) session().platform.queueKeyEvent(static_cast<uint16_t>(virtualKey));
}

void kova_viewer_key(int virtualKey) {
    if (virtualKey > 0 && virtualKey < WebKeyCount) session().platform.queueViewerKey(static_cast<uint16_t>(virtualKey));
}

void kova_pause() { session().platform.queuePause(); }

int kova_viewer_speed(const char* name) { return setWebViewerSpeed(session(), name) ? 1 : 0; }

const uint16_t* kova_cells() {
    // The script reads the picture as two 16-bit units per cell; the assert stops the build if
    // Cell ever changes size.
    static_assert(sizeof(Cell) == 2 * sizeof(uint16_t));
    return reinterpret_cast<const uint16_t*>(session().platform.presented());
}

const char* kova_dump() { return give(webDump(session())); }

const char* kova_recording() { return give(webSessionRecording(session())); }

const char* kova_report() {
    const WebPlatform& platform = session().platform;
    // The kept report is UTF-16 and is converted to UTF-8 here; the result is empty when no
    // game-over report was kept.
    return give(platform.hasReport() ? utf8Of(platform.reportText(), platform.reportLength()) : std::string());
}

const char* kova_status() {
    const WebSession& web = session();
    const Session& run = *web.run;
    const Game& game = *run.game;
    const PlayerState& player = game.players[0];
    OrderedJson status = OrderedJson::object();
    status["frame"] = game.loopCounter;
    status["level"] = player.level;
    status["score"] = player.score;
    status["time"] = clockText(clockFrames(player.clock));
    status["grade"] = gradeText(player.grade);
    status["end"] = endName(web);
    status["stepMode"] = run.loop.stepMode ? 1 : 0;
    status["watching"] = run.watching ? 1 : 0;
    status["totalFrames"] = run.watching ? run.replay.totalFrames : 0;
    status["seed"] = game.startTick;
    status["speed"] = ViewerSpeeds[run.viewer.speed].name;
    status["paused"] = run.viewer.paused ? 1 : 0;
    status["status"] = web.platform.summary().status;
    status["gamePaused"] = run.paused ? 1 : 0;
    status["keys"] = std::string(web.platform.summary().keys);
    status["ghost"] = std::string(web.platform.summary().ghost);
    status["ghostLevel"] = web.platform.summary().ghostLevel;
    return give(jsonText(status));
}

const char* kova_set_bindings(const char* text) {
    // Parsing starts from the defaults, so an empty text gives the defaults, and it fills a local
    // copy, so a failed parse leaves the session's bindings unchanged.
    KeyBindings bindings = defaultBindings();
    std::string error;
    if (!parseBindings(text, "kova.conf", bindings, error)) return give(error);
    session().bindings = bindings;  // the platform reads them
    return give("");
}

const char* kova_game_record(double startMs, const char* file) {
    // The newline is appended so the page can add the line straight to its index text.
    return give(formatRecordLine(webGameRecord(session(), wholeMs(startMs), file)) + "\n");
}

const char* kova_best_line(const char* indexText, double startMs, const char* file) {
    const GameRecord game = webGameRecord(session(), wholeMs(startMs), file);
    // parseIndex skips lines that are not whole entries, so a torn last line of the index takes no
    // part in the comparison.
    return give(personalBestLine(game, personalBest(parseIndex(indexText), game)));
}

const char* kova_best_games(const char* indexText, int count) {
    OrderedJson list = OrderedJson::array();
    // A count of zero or less asks bestGames for no games, which gives an empty array.
    for (const GameRecord& game : bestGames(parseIndex(indexText), count > 0 ? static_cast<size_t>(count) : 0))
        list.push_back(gameRecordJson(game));
    return give(jsonText(list));
}

const char* kova_last_games(const char* indexText, int count) {
    const std::vector<GameRecord> games = parseIndex(indexText);
    OrderedJson list = OrderedJson::array();
    // Walks from the end of the index so the newest games come first. The count limits the games
    // kept, not the games looked at, so games that locked no piece do not use it up. A negative
    // count gives an empty array.
    for (auto game = games.rbegin(); game != games.rend() && list.size() < static_cast<size_t>(std::max(count, 0));
         ++game)
        if (!leftBeforeAPieceLocked(*game)) list.push_back(gameRecordJson(*game));
    return give(jsonText(list));
}

const char* kova_game_json(double startMs, const char* file) {
    // Builds the same record as kova_game_record, but returns it as a JSON object instead of an
    // index line.
    return give(jsonText(gameRecordJson(webGameRecord(session(), wholeMs(startMs), file))));
}
}
