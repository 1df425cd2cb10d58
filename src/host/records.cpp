/*
 * Keeps the player's history of games in two files. The index holds one checksummed "kova-game"
 * line per game. The summary caches the best game, the fastest game to the level cap, the game
 * count and how many index bytes it covers. formatRecordLine and parseRecordLine turn a GameRecord
 * into a line and back. readRecordLines streams the index a block at a time for both
 * loadGameRecords and catchUpRecordsSummary, and the latter reads only the lines appended since
 * the summary was saved. The rest ranks games with betterGame, names replay files by their start
 * time and prints the records as tables, bar charts or JSON.
 */
#include "host/records.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/step/game.h"
#include "host/json_text.h"
#include "host/records_file.h"
#include "host/replay.h"
#include "host/utf8.h"

namespace fs = std::filesystem;

namespace {

// Every index line starts with this tag followed by a format number; the trailing space keeps the
// tag from matching inside other words.
constexpr std::string_view LineTag = "kova-game ";
constexpr std::string_view SumField = " sum=";
// How many ranked games the best table and the section-time table show.
constexpr size_t BestShown = 10;
constexpr size_t LastShown = 10;
// The words of the index's "end" field; "ending" is a game at the level cap.
constexpr const char* TopOutWord = "topout";
constexpr const char* EndingWord = "ending";
constexpr const char* QuitWord = "quit";
constexpr const char* HangUpWord = "hangup";

// ---------------------------------------------------------------- time

struct Civil {
    int64_t year;
    unsigned month, day, hour, minute, second, milli;
};

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so February, with its leap day, ends the year: January and
    // February belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The subtraction makes the division round down for
    // negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day of a year that starts on 1 March, 0 to 365. For 1 January the month becomes 10 and
    // the day is (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era is 4, yoe is 369 and doe is 135080. 4 * 146097 + 135080 is
    // 719468, and subtracting that gives day 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

Civil civilFromMs(int64_t ms) {
    // The reverse of daysFromCivil: whole days since 1970 and the milliseconds into that day.
    int64_t days = ms / 86400000;
    int64_t rest = ms % 86400000;
    // C++ division truncates toward zero, so a negative time is moved back a day. ms = -1 gives
    // day -1 with 86399999 ms left, which is 1969-12-31T23:59:59.999.
    if (rest < 0) rest += 86400000, --days;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March, 0 to 11, mapped back to 1 to 12 two lines below.
    const unsigned mp = (5 * doy + 2) / 153;
    Civil c{};
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    // January and February of a March-based year fall in the next calendar year.
    c.year = static_cast<int64_t>(yoe) + era * 400 + (c.month <= 2);
    c.hour = static_cast<unsigned>(rest / 3600000);
    c.minute = static_cast<unsigned>(rest / 60000 % 60);
    c.second = static_cast<unsigned>(rest / 1000 % 60);
    c.milli = static_cast<unsigned>(rest % 1000);
    return c;
}

// "2026-05-01T12:00:00.123Z"
std::string isoTime(int64_t ms) {
    // Always UTC with milliseconds; ms = 0 gives "1970-01-01T00:00:00.000Z". The buffer leaves
    // room for years wider than four digits.
    const Civil c = civilFromMs(ms);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ", static_cast<long long>(c.year), c.month,
                  c.day, c.hour, c.minute, c.second, c.milli);
    return text;
}

// Reads `digits` decimal digits at `pos`; false when they are not there.
bool digitsAt(std::string_view text, size_t& pos, int digits, unsigned& value) {
    // pos advances past each digit read, even when a later one fails, so a caller must give up on
    // false rather than try again from pos.
    value = 0;
    for (int i = 0; i < digits; ++i, ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
        value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    }
    return true;
}

bool charAt(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// Reads "YYYY-MM-DDTHH" then the time part with or without colons, ".mmmZ".
bool parseTime(std::string_view text, size_t& pos, bool colons, int64_t& ms) {
    // Used with colons for the index's start field, and without them for the start of a replay
    // file name.
    unsigned y, mo, d, h, mi, s, milli;
    if (!digitsAt(text, pos, 4, y) || !charAt(text, pos, '-') || !digitsAt(text, pos, 2, mo) ||
        !charAt(text, pos, '-') || !digitsAt(text, pos, 2, d) || !charAt(text, pos, 'T') || !digitsAt(text, pos, 2, h))
        return false;
    if (colons && !charAt(text, pos, ':')) return false;
    if (!digitsAt(text, pos, 2, mi)) return false;
    if (colons && !charAt(text, pos, ':')) return false;
    if (!digitsAt(text, pos, 2, s) || !charAt(text, pos, '.') || !digitsAt(text, pos, 3, milli) ||
        !charAt(text, pos, 'Z'))
        return false;
    // The ranges are checked only loosely: a 60th second and a 31st day in any month pass.
    // daysFromCivil carries such a day into the next month.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
    // The milliseconds since 1970 in UTC, the same scale civilFromMs reads back.
    ms = ((daysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + s * 1000 + milli;
    return true;
}

// "2026-05-01 12:00" in the player's time zone.
std::string localTime(int64_t ms) {
    // Truncates to whole seconds for the C time calls; the minutes shown do not need the
    // milliseconds.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
#ifdef _WIN32
    // When the local time cannot be worked out, the UTC time is shown instead, cut to
    // "YYYY-MM-DDTHH:MM".
    if (localtime_s(&parts, &seconds) != 0) return isoTime(ms).substr(0, 16);
#else
    if (localtime_r(&seconds, &parts) == nullptr) return isoTime(ms).substr(0, 16);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

// ---------------------------------------------------------------- the index line


// File names may hold any byte; the line holds them percent-escaped.
std::string escapeName(std::string_view name) {
    // Escaping spaces keeps a name in one space-separated field, and escaping '%' keeps the escape
    // unambiguous. Fields are split on spaces and " sum=" is searched from the end, so neither can
    // be fooled by a name. "a b" becomes "a%20b".
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool unescapeName(std::string_view text, std::string& name) {
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += text[i];
            continue;
        }
        // A '%' needs two hex digits after it; one at the end of the text is rejected.
        if (i + 2 >= text.size()) return false;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        name += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // An empty file name is rejected, so every record that reads names a file.
    return !name.empty();
}

bool decimalNumber(std::string_view text, uint64_t max, uint64_t& value) { return parseNumber(text, false, max, value); }

template <typename T>
bool numberField(std::string_view text, uint64_t max, T& out) {
    // The bound is checked before the narrowing cast, so callers pass the largest value their
    // field type may hold: 3 for a medal, 19 for a grade.
    uint64_t value = 0;
    if (!decimalNumber(text, max, value)) return false;
    out = static_cast<T>(value);
    return true;
}

// Up to ten play times "N,N,..." (none is "").
bool sectionsField(std::string_view text, GameRecord& game) {
    // At most SectionCount values are accepted, and an empty value leaves the game with no
    // sections.
    game.sectionCount = 0;
    while (!text.empty()) {
        if (game.sectionCount == SectionCount) return false;
        const size_t comma = std::min(text.find(','), text.size());
        if (!numberField(text.substr(0, comma), 0xFFFFFFFFu, game.sections[game.sectionCount])) return false;
        ++game.sectionCount;
        text = text.substr(std::min(comma + 1, text.size()));
    }
    return true;
}

// Words of GameMark; a word this program does not know is skipped, as a field is.
bool marksField(std::string_view text, uint8_t& marks) {
    marks = 0;
    while (!text.empty()) {
        const size_t comma = std::min(text.find(','), text.size());
        for (int i = 0; i < GameMarkCount; ++i)
            if (text.substr(0, comma) == gameMarkWord(i)) marks |= static_cast<uint8_t>(1u << i);
        text = text.substr(std::min(comma + 1, text.size()));
    }
    return true;
}

// Exactly MedalCount values are expected: each but the last must end at a comma, and the last runs
// to the end of the text.
bool medalsField(std::string_view text, uint8_t* medals) {
    for (int i = 0; i < MedalCount; ++i) {
        const size_t comma = i + 1 < MedalCount ? text.find(',') : text.size();
        if (comma == std::string_view::npos) return false;
        if (!numberField(text.substr(0, comma), 3, medals[i])) return false;
        text = text.substr(std::min(comma + 1, text.size()));
    }
    return true;
}

// "ending" names no run end of its own: the line's level must be the cap.
bool endField(std::string_view text, RunEnd& end, bool& ending) {
    // "ending" is read as a quit. The caller then checks the level, since recordEndWord writes
    // that word for any game at the cap that did not top out.
    ending = text == EndingWord;
    if (text == TopOutWord) end = RunEnd::GameOver;
    else if (text == QuitWord || ending) end = RunEnd::Quit;
    else if (text == HangUpWord) end = RunEnd::Script;
    else return false;
    return true;
}

// The line says "end=ending": its level must then be the cap.
constexpr unsigned EndingClaimed = 1024;

// One "name=value" field into `game`; unknown names are for later versions.
bool readField(std::string_view name, std::string_view value, GameRecord& game, unsigned& seen) {
    // Each known field sets its bit in `seen`, so the caller can tell whether the required ones
    // came and whether "end=ending" was claimed.
    struct Field {
        std::string_view name;
        unsigned bit;
    };
    // The bits follow the order of the table, with 1024 skipped for EndingClaimed. The switch
    // below picks the parser by table index, so entries may only be appended.
    static constexpr Field Fields[] = {{"start", 1},  {"seed", 2},    {"end", 4},     {"level", 8},   {"score", 16},
                                       {"grade", 32}, {"clock", 64},  {"frames", 128}, {"medals", 256}, {"file", 512},
                                       {"sections", 2048}, {"marks", 4096}};
    size_t index = 0;
    while (index < std::size(Fields) && Fields[index].name != name) ++index;
    // An unknown name is accepted and ignored, so a line from a later version with extra fields
    // still reads.
    if (index == std::size(Fields)) return true;
    seen |= Fields[index].bit;
    size_t pos = 0;
    switch (index) {
    // A start time must take the whole value; trailing text makes the line bad.
    case 0: return parseTime(value, pos, true, game.startMs) && pos == value.size();
    case 1: return numberField(value, 0xFFFFFFFFu, game.seed);
    case 2: {
        bool ending = false;
        if (!endField(value, game.end, ending)) return false;
        if (ending) seen |= EndingClaimed;
        return true;
    }
    // The level may not exceed LevelCap, the same limit recordOfGame clamps to.
    case 3: return numberField(value, LevelCap, game.level);
    case 4: return numberField(value, 0xFFFFFFFFu, game.score);
    case 5: return numberField(value, 19, game.grade);
    case 6: return numberField(value, 0xFFFFFFFFu, game.clock);
    case 7: return numberField(value, 0xFFFFFFFFu, game.frames);
    case 8: return medalsField(value, game.medals);
    case 9: return unescapeName(value, game.file);
    case 10: return sectionsField(value, game);
    default: return marksField(value, game.marks);
    }
}

// 1023 covers the bits 1 to 512. Medals, sections and marks may be missing; everything else must
// appear for the line to count.
constexpr unsigned RequiredFields = 1023 & ~256u;  // all but the medals

// ---------------------------------------------------------------- names

bool hasPartialTail(std::string_view name) { return name.find(".kova.partial-") != std::string_view::npos; }


// Each medal as the first letter of its name, "-" for none: "-BSG".
std::string medalsText(const uint8_t* medals) {
    // The medal's value masked to its low two bits decides between the letter and "-".
    std::string text;
    for (int i = 0; i < MedalCount; ++i) {
        char name[7];
        formatMedalName(medals[i], name);
        text += (medals[i] & 3) != 0 ? name[0] : '-';
    }
    return text;
}

// A medal's name as a JSON key: the report's name with its leading capitals
// lowered ("AllClear" is "allClear", "SKill" is "skill").
std::string medalKey(int medal) {
    std::string key = ReportMedalNames[medal];
    for (char& c : key) {
        if (c < 'A' || c > 'Z') break;
        c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// A medal's name as words: "all clear", "section time", "skill".
std::string medalWords(int medal) {
    std::string words;
    char before = 0;
    // A space goes before each capital that follows a lowercase letter, and every capital is
    // lowered: "AllClear" becomes "all clear".
    for (const char* c = ReportMedalNames[medal]; *c != 0; before = *c++) {
        const bool capital = *c >= 'A' && *c <= 'Z';
        if (capital && before >= 'a' && before <= 'z') words += ' ';
        words += capital ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    return words;
}

// ---------------------------------------------------------------- tables

struct Column {
    const char* title;
    bool right;  // numbers line up on the right
};

// Each column is as wide as its title or widest cell. Every cell is preceded by two spaces and
// each line by one. Right-aligned cells are padded in front; left-aligned ones after, except in
// the last column, so lines carry no trailing spaces.
void printTable(std::FILE* out, const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    widths.reserve(columns.size());
    for (const Column& column : columns) widths.push_back(std::strlen(column.title));
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    auto printRow = [&](const std::vector<std::string>& cells) {
        std::string line = " ";
        for (size_t i = 0; i < cells.size(); ++i) {
            const std::string pad(widths[i] - cells[i].size(), ' ');
            line += "  " + (columns[i].right ? pad + cells[i] : cells[i] + (i + 1 < cells.size() ? pad : ""));
        }
        std::fprintf(out, "%s\n", line.c_str());
    };
    std::vector<std::string> titles;
    titles.reserve(columns.size());
    for (const Column& column : columns) titles.emplace_back(column.title);
    printRow(titles);
    for (const auto& row : rows) printRow(row);
}

// The replay file is no longer in the games folder (deleted by hand).
bool fileGone(const GameRecord& game, const std::string& gamesFolder) {
    // A file whose existence cannot be checked is not reported as gone.
    std::error_code failure;
    return !fs::exists(fs::path(gamesFolder) / game.file, failure) && !failure;
}

// The file column: its name made printable, "(gone)" when the replay file is no longer there.
std::string fileCell(const GameRecord& game, const std::string& gamesFolder) {
    return printableText(game.file) + (fileGone(game, gamesFolder) ? " (gone)" : "");
}

std::vector<std::string> gameRow(const GameRecord& game, const std::string& gamesFolder) {
    // The end word is followed by the names of any marks, as in "quit,paused".
    std::string end = recordEndWord(game);
    for (int i = 0; i < GameMarkCount; ++i)
        if (game.marks & (1u << i)) end += std::string(",") + gameMarkWord(i);
    std::vector<std::string> row = {gradeText(game.grade),  std::to_string(game.level), clockText(game.clock),
                                    std::to_string(game.score), localTime(game.startMs), end,
                                    medalsText(game.medals)};
    row.push_back(fileCell(game, gamesFolder));
    return row;
}

const std::vector<Column> GameColumns = {{"grade", true},   {"level", true}, {"time", false},   {"score", true},
                                         {"started", false}, {"end", false},  {"medals", false}, {"file", false}};

std::string gameInBrief(const GameRecord& game) {
    return "grade " + gradeText(game.grade) + ", level " + std::to_string(game.level) + " in " + clockText(game.clock);
}

// One whole line of the index (without its newline) into `games` or a count.
void readRecordLine(std::string_view line, std::vector<GameRecord>& games, RecordsRead& read) {
    // Blank lines and lines of only spaces, tabs or carriage returns are skipped without being
    // counted.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return;
    GameRecord game;
    switch (parseRecordLine(line, game)) {
    case LineStatus::Ok:
        games.push_back(std::move(game));
        // Glued to the torn rest of an earlier game's line: that game is lost.
        if (line.rfind(LineTag) != first) ++read.bad;
        break;
    case LineStatus::Newer: ++read.newer; break;
    case LineStatus::Bad: ++read.bad; break;
    }
}

// Reads the index's lines from `file` in blocks, never holding more than one
// line of at most MaxRecordLineLength: a longer one is skipped as damaged.
// The bytes of whole lines read are added to `consumed`.
bool readRecordLines(std::FILE* file, std::vector<GameRecord>& games, RecordsRead& read, uint64_t& consumed) {
    // A line longer than the limit is still scanned to its newline so that the lines after it stay
    // in step; only its first MaxRecordLineLength bytes are ever stored.
    std::string line;
    uint64_t lineBytes = 0;  // all of the line so far, kept or not
    char block[65536];
    while (const size_t got = std::fread(block, 1, sizeof block, file)) {
        std::string_view rest(block, got);
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            lineBytes += piece.size();
            // Once the line is over the limit nothing more is appended, but lineBytes keeps
            // counting so consumed stays exact.
            if (lineBytes <= MaxRecordLineLength) line.append(piece);
            if (end == std::string_view::npos) break;
            if (lineBytes > MaxRecordLineLength) ++read.bad;
            else readRecordLine(line, games, read);
            // The +1 counts the newline. consumed ends at the byte after the last whole line,
            // which catchUpRecordsSummary keeps as the summary's indexBytes.
            consumed += lineBytes + 1;
            line.clear();
            lineBytes = 0;
            rest.remove_prefix(end + 1);
        }
    }
    // Bytes after the last newline are a torn line, for example from an append cut short. They are
    // counted and are not added to consumed, so a later catch-up reads them again once they are
    // whole.
    if (lineBytes > 0) ++read.torn;
    return std::ferror(file) == 0;
}

}  // namespace

// ---------------------------------------------------------------- public

const char* gameMarkWord(int index) {
    // The order of the words is the bit order of GameRecord::marks.
    static constexpr const char* Words[GameMarkCount] = {"cut", "stepped", "paused"};
    return Words[index];
}

const char* recordEndWord(const GameRecord& game) {
    // A top-out is named as such at any level. Any other end at the cap is "ending", and below it
    // "quit" or "hangup".
    if (game.end == RunEnd::GameOver) return TopOutWord;
    if (game.level >= LevelCap) return EndingWord;
    return game.end == RunEnd::Quit ? QuitWord : HangUpWord;
}

std::string recordsIndexPath(EnvLookup env, PathStyle style) {
    const std::string folder = dataFolderPath(env, style);
    // An empty folder means no data folder could be found, and then there is no index path either.
    if (folder.empty()) return {};
    return folder + (style == PathStyle::Windows ? "\\" : "/") + "records.txt";
}

int64_t wallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The start time in UTC without colons, then the process id: "2026-05-01T120000.123Z-4242.kova",
// and "-2" and so on before ".kova" for later attempts. startOfReplayFileName reads the time back.
std::string replayFileName(int64_t startMs, uint32_t processId, int attempt) {
    const Civil c = civilFromMs(startMs);
    char text[80];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u%02u%02u.%03uZ-%u", static_cast<long long>(c.year), c.month,
                  c.day, c.hour, c.minute, c.second, c.milli, processId);
    std::string name = text;
    if (attempt > 0) name += "-" + std::to_string(attempt);
    return name + ".kova";
}

bool isReplayFileName(std::string_view name) {
    // Unfinished recordings count too: the recorder's temporary file is the replay path followed
    // by ".partial-" and a unique part.
    return (name.size() > 5 && name.substr(name.size() - 5) == ".kova") || hasPartialTail(name);
}

bool startOfReplayFileName(std::string_view name, int64_t& startMs) {
    size_t pos = 0;
    int64_t ms = 0;
    // Only the leading time and the '-' after it are checked; the process id and attempt are not
    // parsed.
    if (!parseTime(name, pos, false, ms) || !charAt(name, pos, '-') || !isReplayFileName(name)) return false;
    startMs = ms;
    return true;
}

bool newReplayPath(const std::string& gamesFolder, int64_t startMs, std::string& path, std::string& error) {
    std::error_code failure;
    // The folder is made first so that the existence checks below are run against a real
    // directory.
    fs::create_directories(gamesFolder, failure);
    if (failure) {
        error = gamesFolder + ": cannot make the folder: " + failure.message();
        return false;
    }
    const uint32_t pid = currentProcessId();
    // The process id separates games started at the same millisecond by different processes, and
    // the attempt number separates those of one process. The name is only known to be free at the
    // time of the check.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        path = (fs::path(gamesFolder) / replayFileName(startMs, pid, attempt)).string();
        if (!fs::exists(path, failure)) return true;
    }
    error = gamesFolder + ": no free name for a new game";
    return false;
}

GameRecord recordOfGame(const PlayerState& player, RunEnd end, uint32_t frames, uint32_t seed, int64_t startMs,
                        std::string file) {
    GameRecord game;
    game.startMs = startMs;
    game.seed = seed;
    // Any end other than a top-out or a quit is recorded as a hang-up, the only other word the
    // index has.
    game.end = end == RunEnd::GameOver || end == RunEnd::Quit ? end : RunEnd::Script;
    // Level and grade are clamped to the bounds parseRecordLine accepts, so every record written
    // can be read back.
    game.level = std::min<uint16_t>(player.level, LevelCap);
    game.score = player.score;
    game.grade = std::min<uint16_t>(player.grade, 19);
    game.clock = clockFrames(player.clock);
    game.frames = frames;
    uint8_t medals[MedalCount];
    reportMedals(player, medals);
    for (int i = 0; i < MedalCount; ++i) game.medals[i] = std::min<uint8_t>(medals[i], 3);
    // The last section stays current after it ends; reaching the cap ends it.
    game.sectionCount = static_cast<uint8_t>(std::min<int>(player.section + (player.level >= LevelCap ? 1 : 0), SectionCount));
    // Only finished sections are kept: with player.section 3 below the cap, three times are
    // stored.
    for (int i = 0; i < game.sectionCount; ++i) game.sections[i] = clockFrames(player.sectionTimes[i]);
    game.file = std::move(file);
    return game;
}


bool betterGame(const GameRecord& a, const GameRecord& b) {
    // Higher grade first, then higher level, then less play time, then the earlier start. That
    // makes the order strict enough for std::sort.
    if (a.grade != b.grade) return a.grade > b.grade;
    if (a.level != b.level) return a.level > b.level;
    if (a.clock != b.clock) return a.clock < b.clock;
    return a.startMs < b.startMs;
}

bool countsForBest(const GameRecord& game) { return (game.marks & MarkStepped) == 0; }

// Games marked as stepped are left out of the ranking altogether.
std::vector<GameRecord> bestGames(const std::vector<GameRecord>& games, size_t count) {
    std::vector<GameRecord> best;
    std::copy_if(games.begin(), games.end(), std::back_inserter(best), countsForBest);
    std::sort(best.begin(), best.end(), betterGame);
    if (best.size() > count) best.resize(count);
    return best;
}

// The first game in the list wins among those with the same clock and start.
const GameRecord* fastestToTop(const std::vector<GameRecord>& games) {
    const GameRecord* fastest = nullptr;
    for (const GameRecord& game : games)
        if (countsForBest(game) && game.level >= LevelCap && (fastest == nullptr || game.clock < fastest->clock ||
                                       (game.clock == fastest->clock && game.startMs < fastest->startMs)))
            fastest = &game;
    return fastest;
}

std::string gradeText(uint16_t grade) {
    char name[3];
    formatReportGrade(grade, name);
    std::string text;
    // The grade's report form may hold spaces for alignment; they are dropped here.
    for (char c : std::string_view(name))
        if (c != ' ') text += c;
    return text;
}

std::string clockText(uint32_t clock) {
    char text[ReportClockSize];
    formatReportClock(clock, text);
    return text;
}

std::string sectionTimesLine(const GameRecord& game) {
    if (game.sectionCount == 0) return "";
    std::string line = "Sections:";
    // Five sections per line, with the sixth starting a new line indented by the width of
    // "Sections:". Numbers below 10 get an extra space so they line up with "10".
    for (int i = 0; i < game.sectionCount; ++i)
        line += (i == 5 ? "\n         " : "") + std::string(i % 5 ? "  " : " ") + (i + 1 < 10 ? " " : "") +
                std::to_string(i + 1) + " " + clockText(game.sections[i]);
    return line;
}

// Builds a summary of the earlier games and compares against it, so the answer matches what a
// saved summary would give.
PersonalBest personalBest(const std::vector<GameRecord>& earlier, const GameRecord& game) {
    RecordsSummary summary;
    for (const GameRecord& other : earlier) addToSummary(summary, other);
    return summaryPersonalBest(summary, game);
}

PersonalBest summaryPersonalBest(const RecordsSummary& earlier, const GameRecord& game) {
    PersonalBest result;
    result.hadEarlier = earlier.hasBest;
    if (earlier.hasBest) result.previous = earlier.best;
    // A stepped game is never a personal best, even as the first game.
    result.best = countsForBest(game) && (!result.hadEarlier || betterGame(game, result.previous));
    result.hadEarlierTop = earlier.hasTop;
    if (earlier.hasTop) result.previousTopClock = earlier.fastestTop.clock;
    // To be the fastest to the cap, a game must be strictly faster; matching the earlier time does
    // not count.
    result.fastestTop = countsForBest(game) && game.level >= LevelCap && (!result.hadEarlierTop || game.clock < result.previousTopClock);
    return result;
}

void addToSummary(RecordsSummary& summary, const GameRecord& game) {
    ++summary.games;
    // Every game counts toward games, but stepped ones are never kept as best or fastest.
    if (!countsForBest(game)) return;
    if (!summary.hasBest || betterGame(game, summary.best)) summary.best = game;
    summary.hasBest = true;
    // As fastestToTop: the least play time, then the earlier game.
    const GameRecord& top = summary.fastestTop;
    if (game.level >= LevelCap && (!summary.hasTop || game.clock < top.clock ||
                                   (game.clock == top.clock && game.startMs < top.startMs))) {
        summary.fastestTop = game;
        summary.hasTop = true;
    }
}

// The summary sits beside the index in the same folder.
std::string recordsSummaryPath(const std::string& indexPath) {
    const fs::path index(indexPath);
    return (index.parent_path() / "records-summary.txt").string();
}

namespace {

// The version in the tag is part of the match, so a summary of another version is rejected and
// rebuilt from the index.
constexpr std::string_view SummaryTag = "kova-summary 1 ";
// Room for the short header line and the "best " and "top " record lines with their prefixes.
constexpr size_t MaxSummarySize = 3 * (MaxRecordLineLength + 16);

// The summary file as written by saveRecordsSummary; false for anything else.
bool readSummaryFile(const std::string& path, RecordsSummary& summary) {
    int openError = 0;
    std::string error;
    std::FILE* file = openRegularFile(path, openError, error);
    if (file == nullptr) return false;
    // One byte more than allowed is read, so a file that is too long can be told from one exactly
    // at the limit.
    std::string text(MaxSummarySize + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    if (text.size() > MaxSummarySize) return false;
    RecordsSummary read;
    bool first = true;
    for (std::string_view rest(text); !rest.empty();) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;  // torn
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            uint64_t bytes = 0, games = 0;
            const size_t gamesAt = line.find(" games=");
            constexpr std::string_view BytesField = "index-bytes=";
            // The header must read "kova-summary 1 index-bytes=N games=M"; every other line starts
            // with "best " or "top ".
            if (line.substr(0, SummaryTag.size()) != SummaryTag || gamesAt == std::string_view::npos) return false;
            const std::string_view bytesText = line.substr(SummaryTag.size(), gamesAt - SummaryTag.size());
            if (bytesText.substr(0, BytesField.size()) != BytesField ||
                !decimalNumber(bytesText.substr(BytesField.size()), UINT64_MAX, bytes) ||
                !decimalNumber(line.substr(gamesAt + 7), 0xFFFFFFFFu, games))
                return false;
            read.indexBytes = bytes;
            read.games = static_cast<uint32_t>(games);
            first = false;
        } else if (line.substr(0, 5) == "best ") {
            // A cached record goes through the same parser as an index line, checksum included, so
            // a damaged summary is thrown away rather than trusted.
            if (parseRecordLine(line.substr(5), read.best) != LineStatus::Ok) return false;
            read.hasBest = true;
        } else if (line.substr(0, 4) == "top ") {
            if (parseRecordLine(line.substr(4), read.fastestTop) != LineStatus::Ok) return false;
            read.hasTop = true;
        } else {
            return false;
        }
    }
    // An empty file has no header and is rejected.
    if (first) return false;
    summary = std::move(read);
    return true;
}

}  // namespace

// Brings a summary up to date with the index. The lines after the bytes the summary covers are
// read and added, and the whole index is read again when it no longer matches. A missing index
// resets the summary to no games.
bool catchUpRecordsSummary(const std::string& indexPath, RecordsSummary& summary, std::string& error) {
    int openError = 0;
    std::FILE* file = openRegularFile(indexPath, openError, error);
    if (file == nullptr) {
        if (openError != ENOENT) return false;
        error.clear();
        summary = RecordsSummary{};  // no games yet
        return true;
    }
    // The summary fits when the index is at least as long and has a line's end where it stops.
    bool fits = summary.indexBytes == 0;
    // The summary ends at a newline in the index. The fgetc that checks that byte also leaves the
    // file at the first byte not yet summarised, where reading goes on. An index shorter than the
    // summary gives EOF there and fails the check.
    if (!fits && std::fseek(file, static_cast<long>(summary.indexBytes - 1), SEEK_SET) == 0)
        fits = std::fgetc(file) == '\n';
    // A summary that does not fit the index, for example after the index was rewritten, is dropped
    // and every line is read from the start.
    if (!fits) {
        summary = RecordsSummary{};
        std::fseek(file, 0, SEEK_SET);
    }
    std::vector<GameRecord> added;
    RecordsRead read;
    // The offset grows as lines are read, so after this call it covers every whole line the index
    // has.
    const bool readWhole = readRecordLines(file, added, read, summary.indexBytes);
    // errno is taken before fclose, which may change it.
    const int readError = errno;
    std::fclose(file);
    if (!readWhole) {
        error = indexPath + ": cannot read: " + std::strerror(readError);
        return false;
    }
    for (const GameRecord& game : added) addToSummary(summary, game);
    return true;
}

bool loadRecordsSummary(const std::string& indexPath, RecordsSummary& summary, std::string& error) {
    summary = RecordsSummary{};
    // A missing or unreadable summary file leaves the summary empty, and the catch-up then reads
    // the whole index.
    readSummaryFile(recordsSummaryPath(indexPath), summary);
    return catchUpRecordsSummary(indexPath, summary, error);
}

bool saveRecordsSummary(const std::string& indexPath, const RecordsSummary& summary) {
    std::string text = std::string(SummaryTag) + "index-bytes=" + std::to_string(summary.indexBytes) +
                       " games=" + std::to_string(summary.games) + "\n";
    if (summary.hasBest) text += "best " + formatRecordLine(summary.best) + "\n";
    if (summary.hasTop) text += "top " + formatRecordLine(summary.fastestTop) + "\n";
    const std::string path = recordsSummaryPath(indexPath);
    // The process id keeps two processes saving at once from writing into the same temporary file.
    const std::string temp = path + ".new-" + std::to_string(currentProcessId());
    std::error_code failure;
    std::string error;
    fs::create_directories(fs::path(path).parent_path(), failure);
    // appendWhole appends, so a temporary left by an earlier failed save is removed first.
    fs::remove(temp, failure);
    // The finished text replaces the summary in one step, so a reader finds either the old summary
    // or the new one.
    if (appendWhole(temp, text, error) && replaceFile(temp, path)) return true;
    fs::remove(temp, failure);
    return false;
}

std::string personalBestLine(const GameRecord& game, const PersonalBest& best) {
    // A first best and a new best are worded differently. The fastest-to-cap line is added on its
    // own line, or stands alone when the game is not a best.
    std::string line;
    if (best.best && best.hadEarlier)
        line = "New personal best: " + gameInBrief(game) + " (previous best: " + gameInBrief(best.previous) + ", " +
               localTime(best.previous.startMs) + ").";
    else if (best.best)
        line = "Personal best: " + gameInBrief(game) + " (the first game kept).";
    if (best.fastestTop) {
        if (!line.empty()) line += "\n";
        line += "Fastest to level 999: " + clockText(game.clock) +
                (best.hadEarlierTop ? " (previous: " + clockText(best.previousTopClock) + ")." : " (the first).");
    }
    return line;
}

uint32_t recordLineChecksum(std::string_view text) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    return hash;
}

std::string formatRecordLine(const GameRecord& game) {
    // The fields go in a fixed order and the escaped file name is last. parseRecordLine accepts
    // them in any order.
    std::string line = std::string(LineTag) + std::to_string(RecordsFormat) + " start=" + isoTime(game.startMs) +
                       " seed=" + std::to_string(game.seed) + " end=" + recordEndWord(game) +
                       " level=" + std::to_string(game.level) + " score=" + std::to_string(game.score) +
                       " grade=" + std::to_string(game.grade) + " clock=" + std::to_string(game.clock) +
                       " frames=" + std::to_string(game.frames) + " medals=";
    for (int i = 0; i < MedalCount; ++i) line += (i ? "," : "") + std::to_string(game.medals[i]);
    // The sections field is written only when there is at least one section, and the marks field
    // only when a mark is set.
    for (int i = 0; i < game.sectionCount; ++i) line += (i ? "," : " sections=") + std::to_string(game.sections[i]);
    bool firstMark = true;
    for (int i = 0; i < GameMarkCount; ++i) {
        if (!(game.marks & (1u << i))) continue;
        line += std::string(firstMark ? " marks=" : ",") + gameMarkWord(i);
        firstMark = false;
    }
    line += " file=" + escapeName(game.file);
    char sum[16];
    // The checksum covers everything from the tag up to the file name, as eight lowercase hex
    // digits; parseRecordLine recomputes it over the same span.
    std::snprintf(sum, sizeof sum, "%08x", recordLineChecksum(line));
    return line + std::string(SumField) + sum;
}

LineStatus parseRecordLine(std::string_view line, GameRecord& game) {
    // A carriage return is removed so that lines written with CRLF endings still match their
    // checksum.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line glued to the torn rest of an earlier one starts at its own tag.
    const size_t tag = line.rfind(LineTag);
    if (tag == std::string_view::npos) return LineStatus::Bad;
    // Names are escaped and no other field holds spaces, so the last tag found is where the final
    // line really starts.
    line = line.substr(tag);
    // A line with no space after the version leaves versionEnd at npos; it then has no " sum="
    // either and is rejected as bad.
    const size_t versionEnd = line.find(' ', LineTag.size());
    uint64_t version = 0;
    if (!decimalNumber(line.substr(LineTag.size(), versionEnd - LineTag.size()), 0xFFFFFFFFu, version) || version == 0)
        return LineStatus::Bad;
    // A higher version is counted apart from damage, since this program cannot read it.
    if (version > static_cast<uint64_t>(RecordsFormat)) return LineStatus::Newer;
    // Searched from the end, since the checksum is always the last field.
    const size_t sumAt = line.rfind(SumField);
    if (sumAt == std::string_view::npos) return LineStatus::Bad;
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08x", recordLineChecksum(line.substr(0, sumAt)));
    // The checksum must match exactly, case included, so any change to the line makes it bad.
    if (line.substr(sumAt + SumField.size()) != sum) return LineStatus::Bad;
    GameRecord parsed;
    unsigned seen = 0;
    std::string_view fields = line.substr(0, sumAt);
    // Each field starts after a single space; two spaces in a row give an empty field without '=',
    // which makes the line bad.
    for (size_t start = versionEnd; start < fields.size();) {
        const size_t from = start + 1;
        size_t end = fields.find(' ', from);
        if (end == std::string_view::npos) end = fields.size();
        const std::string_view field = fields.substr(from, end - from);
        const size_t equals = field.find('=');
        if (equals == std::string_view::npos || !readField(field.substr(0, equals), field.substr(equals + 1), parsed, seen))
            return LineStatus::Bad;
        start = end;
    }
    // With a field missing the line is bad, even when its checksum matches.
    if ((seen & RequiredFields) != RequiredFields) return LineStatus::Bad;
    // "end=ending" below the cap contradicts the level and is rejected.
    if ((seen & EndingClaimed) && parsed.level < LevelCap) return LineStatus::Bad;
    game = std::move(parsed);
    return LineStatus::Ok;
}

// Used for index text that is already in memory; bytes after the last newline are counted as torn
// and not parsed.
void parseGameRecords(std::string_view text, std::vector<GameRecord>& games, RecordsRead& read) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            ++read.torn;
            break;
        }
        readRecordLine(text.substr(0, end), games, read);
        text.remove_prefix(end + 1);
    }
}

bool loadGameRecords(const std::string& indexPath, std::vector<GameRecord>& games, RecordsRead& read,
                     std::string& error) {
    // Both outputs are reset first, so a missing index reads as no games and no counts.
    games.clear();
    read = RecordsRead{};
    int openError = 0;
    std::FILE* file = openRegularFile(indexPath, openError, error);
    if (file == nullptr) {
        if (openError != ENOENT) return false;
        error.clear();
        return true;  // no games yet
    }
    uint64_t consumed = 0;
    const bool readWhole = readRecordLines(file, games, read, consumed);
    // errno is taken before fclose, which may change it.
    const int readError = errno;
    std::fclose(file);
    if (!readWhole) {
        error = indexPath + ": cannot read: " + std::strerror(readError);
        return false;
    }
    // Newest first; the append order is kept for games started in the same millisecond.
    std::stable_sort(games.begin(), games.end(),
                     [](const GameRecord& a, const GameRecord& b) { return a.startMs > b.startMs; });
    return true;
}

// The line goes out in a single appendWhole, newline included, so lines from games that end
// together are not mixed.
bool appendGameRecord(const std::string& indexPath, const GameRecord& game, std::string& error) {
    std::error_code failure;
    fs::create_directories(fs::path(indexPath).parent_path(), failure);
    if (failure) {
        error = fs::path(indexPath).parent_path().string() + ": cannot make the folder: " + failure.message();
        return false;
    }
    return appendWhole(indexPath, formatRecordLine(game) + "\n", error);
}

bool writeGameRecords(const std::string& indexPath, const std::vector<GameRecord>& games, std::string& error) {
    std::error_code failure;
    fs::create_directories(fs::path(indexPath).parent_path(), failure);
    // The index is rewritten through a temporary file with the process id in its name and then
    // replaced. A failure leaves the old index in place.
    const std::string temp = indexPath + ".rebuild-" + std::to_string(currentProcessId());
    std::string text;
    // The summary of the old index would not fit the new one.
    fs::remove(recordsSummaryPath(indexPath), failure);
    // Oldest first, as appends would have left them.
    for (auto game = games.rbegin(); game != games.rend(); ++game) text += formatRecordLine(*game) + "\n";
    // appendWhole appends, so a temporary left by an earlier failed rebuild is removed first.
    fs::remove(temp, failure);
    if (!appendWhole(temp, text, error)) {
        fs::remove(temp, failure);
        return false;
    }
    if (!replaceFile(temp, indexPath)) {
        error = indexPath + ": cannot replace: " + std::strerror(errno);
        fs::remove(temp, failure);
        return false;
    }
    return true;
}

// Level 0 means the game ended before its first piece locked.
bool leftBeforeAPieceLocked(const GameRecord& game) { return game.level == 0; }

namespace {

// The games the table and the chart show: all of them, or those that locked a piece.
std::vector<GameRecord> shownGames(const std::vector<GameRecord>& games, bool all) {
    std::vector<GameRecord> shown;
    for (const GameRecord& game : games)
        if (all || !leftBeforeAPieceLocked(game)) shown.push_back(game);
    return shown;
}

// "3 games left before a piece locked are not shown (kova --records --all shows them)", or nothing.
void printLeftOut(std::FILE* out, size_t leftOut) {
    // Prints nothing when no game was left out, so callers may pass a count of zero.
    if (leftOut == 0) return;
    std::fprintf(out, "%zu %s left before a piece locked %s not shown (kova --records --all shows %s)\n", leftOut,
                 leftOut == 1 ? "game" : "games", leftOut == 1 ? "is" : "are", leftOut == 1 ? "it" : "them");
}

}  // namespace

void printRecordsTable(const std::vector<GameRecord>& allGames, const std::string& gamesFolder, std::FILE* out,
                       bool all) {
    // Every table below shows only these games. When all is false, games left before a piece
    // locked are only counted at the end.
    const std::vector<GameRecord> games = shownGames(allGames, all);
    if (games.empty()) {
        std::fprintf(out, "No games kept yet. Every game played is kept in %s.\n", printableText(gamesFolder).c_str());
        // With nothing shown, every game in the list was left out, so all of them are counted.
        printLeftOut(out, allGames.size());
        return;
    }
    std::vector<std::vector<std::string>> rows;
    // best is also used for the section table further down, where its rows keep the same numbers.
    const std::vector<GameRecord> best = bestGames(games, BestShown);
    rows.reserve(best.size());
    for (const GameRecord& game : best) rows.push_back(gameRow(game, gamesFolder));
    std::vector<Column> columns = {{"#", true}};
    columns.insert(columns.end(), GameColumns.begin(), GameColumns.end());
    for (size_t i = 0; i < rows.size(); ++i) rows[i].insert(rows[i].begin(), std::to_string(i + 1));
    std::fprintf(out, "Best games (highest grade, then level, then time)\n");
    printTable(out, columns, rows);

    std::fprintf(out, "\nFastest to level 999: ");
    if (const GameRecord* fastest = fastestToTop(games))
        std::fprintf(out, "%s, grade %s, score %u, %s (%s)\n", clockText(fastest->clock).c_str(),
                     gradeText(fastest->grade).c_str(), fastest->score, localTime(fastest->startMs).c_str(),
                     fileCell(*fastest, gamesFolder).c_str());
    else
        std::fprintf(out, "no game has reached it yet\n");

    rows.clear();
    // The list is taken in its given order. loadGameRecords sorts it newest first, so these are
    // the latest games.
    for (size_t i = 0; i < games.size() && i < LastShown; ++i) rows.push_back(gameRow(games[i], gamesFolder));
    std::string medals;
    for (int i = 0; i < MedalCount; ++i) medals += (i ? ", " : "") + medalWords(i);
    std::fprintf(out, "\nLast %zu of %zu games (medals: %s)\n", rows.size(), games.size(), medals.c_str());
    printTable(out, GameColumns, rows);
    // The section times of the best games, one column per section.
    std::vector<Column> sectionColumns = {{"#", true}};
    static const char* const SectionTitles[SectionCount] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    for (const char* title : SectionTitles) sectionColumns.push_back({title, false});
    rows.clear();
    for (size_t i = 0; i < best.size(); ++i) {
        std::vector<std::string> row = {std::to_string(i + 1)};
        // Sections a game did not finish are left blank.
        for (int k = 0; k < SectionCount; ++k) row.push_back(k < best[i].sectionCount ? clockText(best[i].sections[k]) : "");
        rows.push_back(row);
    }
    std::fprintf(out, "\nSection times of the best games (# as above)\n");
    printTable(out, sectionColumns, rows);
    // The difference counts the games shownGames left out.
    printLeftOut(out, allGames.size() - games.size());
    // The files as --replay takes them: a name alone is looked up in the games folder.
    std::fprintf(out, "\nFiles in %s: kova --replay FILE watches one (also --replay best, --replay last)\n",
                 gamesFolder.c_str());
}

namespace {

// At most the 50 newest games are charted, one column each.
constexpr size_t ChartGames = 50;
constexpr int ChartHeight = 8;
// A cell filled from the bottom in eighths: none, then U+2581 to U+2588.
const char* const Eighths[9] = {" ", "\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};

// One chart: a column per value (0 to `top`), `ChartHeight` rows, the axis
// labelled with `labels` at the top, the middle and the bottom row.
void printColumns(std::FILE* out, const char* title, const std::vector<uint32_t>& values, uint32_t top,
                  const std::string (&labels)[3]) {
    std::fprintf(out, "%s\n", title);
    // Rows run from ChartHeight - 1 at the top down to 0. The top, middle and bottom rows carry
    // labels, cut to five characters and aligned on the right.
    for (int row = ChartHeight - 1; row >= 0; --row) {
        const std::string& label = row == ChartHeight - 1 ? labels[0] : row == ChartHeight / 2 ? labels[1]
                                   : row == 0             ? labels[2]
                                                          : std::string();
        std::string line = std::string(5 - std::min<size_t>(label.size(), 5), ' ') + label.substr(0, 5) + " |";
        for (uint32_t value : values) {
            // The value as eighths of the full height: with top 19 and 8 rows, grade 10 gives 10 *
            // 64 / 19 = 33 eighths.
            const int64_t filled = top == 0 ? 0 : int64_t{std::min(value, top)} * ChartHeight * 8 / top;
            // Each row shows the eighths above its own base, from 0 to 8. For 33 eighths, rows 0
            // to 3 are full, row 4 shows one eighth and the rows above are empty.
            line += Eighths[std::clamp<int64_t>(filled - row * 8, 0, 8)];
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    std::fprintf(out, "      +%s\n", std::string(values.size(), '-').c_str());
}

}  // namespace

void printRecordsChart(const std::vector<GameRecord>& allGames, std::FILE* out, bool all) {
    const std::vector<GameRecord> games = shownGames(allGames, all);
    if (games.empty()) {
        std::fprintf(out, "No games kept yet.\n");
        printLeftOut(out, allGames.size());
        return;
    }
    // The first entries are the newest when the list comes newest first; reversing them puts the
    // oldest on the left.
    std::vector<GameRecord> last(games.begin(), games.begin() + std::min(games.size(), ChartGames));
    std::reverse(last.begin(), last.end());  // oldest on the left
    std::vector<uint32_t> grades, levels;
    for (const GameRecord& game : last) {
        grades.push_back(game.grade);
        levels.push_back(game.level);
    }
    // The grade axis runs from grade 0 to grade 19, the highest grade recordOfGame keeps.
    const std::string gradeLabels[3] = {gradeText(19), gradeText(10), gradeText(0)};
    const std::string levelLabels[3] = {"999", "500", "0"};
    printColumns(out, ("Grade of the last " + std::to_string(last.size()) + " games (oldest on the left)").c_str(),
                 grades, 19, gradeLabels);
    printColumns(out, "\nLevel reached", levels, LevelCap, levelLabels);

    // Each section's best time across these games, as bars against the slowest best.
    uint32_t best[SectionCount] = {};
    // A best of 0 means no charted game finished that section.
    for (const GameRecord& game : last)
        for (int k = 0; k < game.sectionCount; ++k)
            if (best[k] == 0 || game.sections[k] < best[k]) best[k] = game.sections[k];
    // Bars are measured against the slowest of the section bests, whose bar fills the whole width.
    const uint32_t slowest = *std::max_element(best, best + SectionCount);
    std::fprintf(out, "\nBest time of each section across them\n");
    constexpr int BarWidth = 50;
    for (int k = 0; k < SectionCount; ++k) {
        std::string line = (k + 1 < 10 ? "   " : "  ") + std::to_string(k + 1) + " |";
        if (best[k] == 0) {
            std::fprintf(out, "%s not finished yet\n", line.c_str());
            continue;
        }
        // BarWidth cells of eighths: a best of 30 seconds against a slowest best of 60 gives 200
        // eighths, or 25 full cells.
        const int64_t eighths = slowest == 0 ? 0 : int64_t{best[k]} * BarWidth * 8 / slowest;
        for (int i = 0; i < BarWidth; ++i) line += Eighths[std::clamp<int64_t>(eighths - i * 8, 0, 8)];
        std::fprintf(out, "%s %s\n", line.c_str(), clockText(best[k]).c_str());
    }
    printLeftOut(out, allGames.size() - games.size());
}

nlohmann::ordered_json gameRecordJson(const GameRecord& game) {
    OrderedJson j = OrderedJson::object();
    j["start"] = isoTime(game.startMs);
    j["seed"] = game.seed;
    j["end"] = recordEndWord(game);
    j["level"] = game.level;
    j["score"] = game.score;
    j["grade"] = gradeText(game.grade);
    // The grade appears twice: as the text players see and as its index, which sorts and compares
    // as a number.
    j["gradeIndex"] = game.grade;
    j["time"] = clockText(game.clock);
    j["clockFrames"] = game.clock;
    j["frames"] = game.frames;
    OrderedJson& medals = j["medals"] = OrderedJson::object();
    for (int i = 0; i < MedalCount; ++i) medals[medalKey(i)] = game.medals[i];
    OrderedJson& sections = j["sections"] = OrderedJson::array();
    for (int i = 0; i < game.sectionCount; ++i)
        sections.push_back({{"frames", game.sections[i]}, {"time", clockText(game.sections[i])}});
    OrderedJson& marks = j["marks"] = OrderedJson::array();
    for (int i = 0; i < GameMarkCount; ++i)
        if (game.marks & (1u << i)) marks.push_back(gameMarkWord(i));
    // The name is made printable for JSON, so the escaped form from the index never reaches the
    // output.
    j["file"] = printableText(game.file, TextFor::Json);
    return j;
}

void printRecordsJson(const std::vector<GameRecord>& games, const std::string& gamesFolder, std::FILE* out) {
    OrderedJson j = OrderedJson::object();
    j["version"] = RecordsFormat;
    OrderedJson& list = j["games"] = OrderedJson::array();
    for (const GameRecord& game : games) {
        list.push_back(gameRecordJson(game));
        // "gone" is checked against the games folder at print time, so it is not part of
        // gameRecordJson.
        list.back()["gone"] = fileGone(game, gamesFolder);
    }
    const std::string text = jsonText(j) + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
}
