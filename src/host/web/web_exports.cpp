#include "host/web/web_exports.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/clock.h"
#include "host/headless/json.h"
#include "host/records.h"
#include "host/web/web_session.h"

namespace {

// The page's one session, made at the first call.
WebSession& session() {
    static const std::unique_ptr<WebSession> instance = std::make_unique<WebSession>();
    return *instance;
}

std::string& textOut() {
    static std::string text;
    return text;
}

const char* give(std::string text) {
    textOut() = std::move(text);
    return textOut().c_str();
}

std::string errorText;

const char* endName(const WebSession& web) { return web.run->started ? runEndName(web.run->end) : "none"; }

// The records of an index text; lines that are not whole entries are skipped.
std::vector<GameRecord> parseIndex(std::string_view text) {
    std::vector<GameRecord> games;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        GameRecord game;
        if (end != std::string_view::npos && parseRecordLine(line, game) == LineStatus::Ok) games.push_back(game);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return games;
}

int64_t wholeMs(double ms) { return static_cast<int64_t>(ms); }

}  // namespace

extern "C" {

void kova_start(uint32_t seed) { startWebGame(session(), seed); }

int kova_watch(const char* text, const char* name) {
    errorText.clear();
    return startWebReplay(session(), text, name, errorText) ? 1 : 0;
}

const char* kova_error() { return errorText.c_str(); }

int kova_tick() { return static_cast<int>(tickWebSession(session())); }

int kova_finished() { return webFinished(session()) ? 1 : 0; }

int kova_step_mode() { return session().run->loop.stepMode ? 1 : 0; }

uint8_t* kova_keys() { return session().platform.heldKeys(); }

void kova_release_keys() { session().platform.releaseAllKeys(); }

int kova_key_buttons(int virtualKey) {
    return virtualKey > 0 && virtualKey < WebKeyCount ? buttonsOfKey(session().bindings, static_cast<uint16_t>(virtualKey))
                                                      : 0;
}

void kova_key_event(int virtualKey) {
    if (virtualKey > 0 && virtualKey < WebKeyCount) session().platform.queueKeyEvent(static_cast<uint16_t>(virtualKey));
}

void kova_viewer_key(int virtualKey) {
    if (virtualKey > 0 && virtualKey < WebKeyCount) session().platform.queueViewerKey(static_cast<uint16_t>(virtualKey));
}

int kova_viewer_speed(const char* name) { return setWebViewerSpeed(session(), name) ? 1 : 0; }

const uint16_t* kova_cells() {
    static_assert(sizeof(Cell) == 2 * sizeof(uint16_t));
    return reinterpret_cast<const uint16_t*>(session().platform.presented());
}

const char* kova_dump() { return give(webDump(session())); }

const char* kova_recording() { return give(webSessionRecording(session())); }

const char* kova_report() {
    const WebPlatform& platform = session().platform;
    std::string text;
    if (platform.hasReport()) {
        JsonWriter writer(text);
        writer.raw(platform.reportText(), platform.reportLength());
    }
    return give(std::move(text));
}

const char* kova_status() {
    const WebSession& web = session();
    const Session& run = *web.run;
    const Game& game = *run.game;
    const PlayerState& player = game.players[0];
    std::string text;
    JsonWriter json(text);
    json.beginObject();
    json.key("frame");
    json.number(game.loopCounter);
    json.key("level");
    json.number(player.level);
    json.key("score");
    json.number(player.score);
    json.key("time");
    json.string(clockText(clockFrames(player.clock)));
    json.key("grade");
    json.string(gradeText(player.grade));
    json.key("end");
    json.string(endName(web));
    json.key("stepMode");
    json.number(run.loop.stepMode ? 1 : 0);
    json.key("watching");
    json.number(run.watching ? 1 : 0);
    json.key("totalFrames");
    json.number(static_cast<int64_t>(run.watching ? run.replay.totalFrames : 0));
    json.key("seed");
    json.number(game.startTick);
    json.key("speed");
    json.string(ViewerSpeeds[run.viewer.speed].name);
    json.key("paused");
    json.number(run.viewer.paused ? 1 : 0);
    json.key("status");
    json.string(web.platform.summary().status);
    json.endObject();
    return give(std::move(text));
}

const char* kova_set_bindings(const char* text) {
    KeyBindings bindings = defaultBindings();
    std::string error;
    if (!parseBindings(text, "kova.conf", bindings, error)) return give(error);
    session().bindings = bindings;  // the platform reads them
    return give("");
}

const char* kova_game_record(double startMs, const char* file) {
    return give(formatRecordLine(webGameRecord(session(), wholeMs(startMs), file)) + "\n");
}

const char* kova_best_line(const char* indexText, double startMs, const char* file) {
    const GameRecord game = webGameRecord(session(), wholeMs(startMs), file);
    return give(personalBestLine(game, personalBest(parseIndex(indexText), game)));
}

const char* kova_best_games(const char* indexText, int count) {
    const std::vector<GameRecord> games = parseIndex(indexText);
    std::string text;
    JsonWriter json(text);
    json.beginArray();
    for (const GameRecord& game : bestGames(games, count > 0 ? static_cast<size_t>(count) : 0)) {
        json.beginObject();
        json.key("file");
        json.string(game.file);
        json.key("end");
        json.string(gameEndName(game.end));
        json.key("grade");
        json.string(gradeText(game.grade));
        json.key("level");
        json.number(game.level);
        json.key("score");
        json.number(game.score);
        json.key("time");
        json.string(clockText(game.clock));
        json.key("startMs");
        json.number(game.startMs);
        json.endObject();
    }
    json.endArray();
    return give(std::move(text));
}
}
