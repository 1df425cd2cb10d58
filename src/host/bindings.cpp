/*
 * Reads a key bindings text line by line into per-button key lists. Buttons without a line then
 * get their default key, and the lists become a KeyBindings table plus an ordered list.
 * ConfigParser keeps the current line number and the parsed lists, and it writes any failure
 * straight into the caller's error string. loadBindings chooses the file, reads it with a size
 * limit and falls back to defaultBindings only when the default file is absent. keyCodeOf and
 * keyNameOf convert between names and virtual-key codes.
 */
#include "host/bindings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/platform.h"
#include "host/records_file.h"

namespace {

struct KeyName {
    const char* name;  // as kova.conf writes it; the first name of a code is its own
    uint16_t key;
};

// The console's virtual-key numbers of the keys a player may bind.
constexpr KeyName NamedKeys[] = {
    {"Left", Vk::Left},       {"Right", Vk::Right},    {"Up", Vk::Up},          {"Down", Vk::Down},
    {"Enter", Vk::Return},    {"Return", Vk::Return},  {"Space", 0x20},         {"Tab", 0x09},
    {"Backspace", 0x08},      {"Insert", 0x2D},        {"Delete", 0x2E},        {"Home", 0x24},
    {"End", 0x23},            {"PageUp", 0x21},        {"PageDown", 0x22},      {"Semicolon", 0xBA},
    {";", 0xBA},              {"Equals", 0xBB},        {"Comma", 0xBC},         {"Minus", 0xBD},
    {"-", 0xBD},              {"Period", 0xBE},        {".", 0xBE},             {"Slash", 0xBF},
    {"/", 0xBF},              {"Backquote", 0xC0},     {"`", 0xC0},             {"LeftBracket", 0xDB},
    {"[", 0xDB},              {"Backslash", 0xDC},     {"\\", 0xDC},            {"RightBracket", 0xDD},
    {"]", 0xDD},              {"Quote", 0xDE},         {"'", 0xDE},
};

// Keys with a meaning of their own, never a button.
struct ReservedKey {
    const char* name;
    uint16_t key;
    const char* meaning;
};
// Reserved names are checked before keyCodeOf, so naming Escape, F3 or F4 gives the message with
// its meaning instead of a binding.
constexpr ReservedKey ReservedKeys[] = {
    {"Escape", Vk::Escape, "it quits"},
    {"Esc", Vk::Escape, "it quits"},
    {"F3", Vk::F3, "it turns frame stepping on"},
    {"F4", Vk::F4, "it turns frame stepping off"},
};

// F1 to F12 are taken as consecutive codes from this one, so F12 is VkF1 + 11.
constexpr uint16_t VkF1 = 0x70;

// The buttons and their default keys are the first entries of the game's key table.
constexpr const GameKey* Buttons = GameKeys;
constexpr int ButtonCount = ButtonKeyCount;

// A file above 64 KiB is refused instead of parsed.
constexpr size_t MaxConfigSize = 64 * 1024;

// Case is folded for ASCII letters only, so "PAGEUP" matches "PageUp", while other bytes must be
// equal.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// Carriage returns count as blanks, so lines that end in CRLF parse the same as lines that end in
// LF. A text made only of blanks gives an empty view.
std::string_view trim(std::string_view text) {
    constexpr std::string_view Blanks = " \t\r";
    size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

int buttonIndex(std::string_view name) {
    for (int i = 0; i < ButtonCount; ++i)
        if (sameName(name, Buttons[i].name)) return i;
    return -1;
}

const ReservedKey* reservedKey(std::string_view name) {
    for (const ReservedKey& key : ReservedKeys)
        if (sameName(name, key.name)) return &key;
    return nullptr;
}

// The names a key may have, for the message about one that has none.
std::string keyNamesText() {
    std::string text = "the keys are A-Z 0-9 F1-F12";
    for (const KeyName& key : NamedKeys) text += std::string(" ") + key.name;
    return text;
}

// What the file says, before the defaults fill the buttons it leaves out.
struct Parsed {
    int line[ButtonCount] = {};  // the line that binds each button; 0 when none
    uint16_t keys[ButtonCount][MaxKeysPerButton] = {};
    int keyCount[ButtonCount] = {};
    // This member has no default initializer, so the ConfigParser constructor sets every entry to
    // -1.
    int owner[KeyCodeCount];  // the button each key is bound to, -1 when none
};

class ConfigParser {
public:
    // The parser keeps references to the name and the error string, so both must outlive it.
    ConfigParser(const std::string& name, std::string& error) : name_(name), error_(error) {
        for (int& owner : parsed_.owner) owner = -1;
    }

    bool parse(std::string_view text) {
        // A byte order mark, as some editors write at the start of UTF-8 text.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        // line_ starts at 1 and moves on once per line. A final newline ends the loop without an
        // extra empty line, and the first bad line stops the parse.
        for (size_t start = 0; start < text.size(); ++line_) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            if (!parseLine(text.substr(start, end - start))) return false;
            start = end + 1;
        }
        return fillDefaults();
    }

    // Keys appear in the list button by button, in the order they were listed. buttons[] and
    // bound[] always describe the same pairs.
    KeyBindings result() const {
        KeyBindings bindings{};
        for (int b = 0; b < ButtonCount; ++b)
            for (int k = 0; k < parsed_.keyCount[b]; ++k) {
                const uint16_t key = parsed_.keys[b][k];
                bindings.buttons[key] = Buttons[b].bit;
                bindings.bound[bindings.boundCount++] = KeyBinding{key, Buttons[b].bit};
            }
        return bindings;
    }

private:
    // This always returns false, so a caller can return fail(...) directly. The message has the
    // form "name:line: what".
    bool fail(const std::string& what) {
        error_ = name_ + ":" + std::to_string(line_) + ": " + what;
        return false;
    }

    bool parseLine(std::string_view line) {
        // Everything from the first '#' is dropped, so "a = J, K # note" leaves the button a with
        // the keys J and K.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) return true;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail("expected BUTTON = KEY[, KEY...], not '" + std::string(line) + "'");
        const std::string_view name = trim(line.substr(0, equals));
        const int button = buttonIndex(name);
        if (button < 0)
            return fail("unknown button '" + std::string(name) + "' (the buttons are left right up down a s d enter)");
        // A second line for the same button is refused, because a line must give all of its
        // button's keys.
        if (parsed_.line[button] != 0)
            return fail(std::string(Buttons[button].name) + " is already bound on line " +
                        std::to_string(parsed_.line[button]) + "; list all its keys on one line");
        // The line number is recorded before the keys are parsed, so a later conflict can name
        // this line.
        parsed_.line[button] = line_;
        const std::string_view keys = trim(line.substr(equals + 1));
        if (keys.empty()) return fail(std::string(Buttons[button].name) + " is left with no key");
        // The loop runs while start <= size, so a trailing comma produces one empty name. For
        // example, "J," reads "J", then an empty name, and fails.
        for (size_t start = 0; start <= keys.size();) {
            size_t comma = keys.find(',', start);
            if (comma == std::string_view::npos) comma = keys.size();
            if (!bindKey(button, trim(keys.substr(start, comma - start)))) return false;
            start = comma + 1;
        }
        return true;
    }

    bool bindKey(int button, std::string_view name) {
        if (name.empty()) return fail("a key name is missing next to a comma");
        // Checks run in this order: reserved name, unknown name, key already taken, and full key
        // list. A key repeated for the same button is accepted without using another slot.
        if (const ReservedKey* reserved = reservedKey(name))
            return fail(std::string(reserved->name) + " cannot be bound: " + reserved->meaning);
        const uint16_t key = keyCodeOf(name);
        if (key == 0) return fail("unknown key '" + std::string(name) + "' (" + keyNamesText() + ")");
        const int owner = parsed_.owner[key];
        if (owner == button) return true;  // listed twice for the same button
        if (owner >= 0)
            return fail(std::string(keyNameOf(key)) + " is bound to two buttons: " + std::string(Buttons[owner].name) + " (line " +
                        std::to_string(parsed_.line[owner]) + ") and " + std::string(Buttons[button].name));
        if (parsed_.keyCount[button] == MaxKeysPerButton)
            return fail(std::string(Buttons[button].name) + " has more than " + std::to_string(MaxKeysPerButton) +
                        " keys");
        parsed_.owner[key] = button;
        parsed_.keys[button][parsed_.keyCount[button]++] = key;
        return true;
    }

    // A button without a line keeps its default key, unless a line took it.
    bool fillDefaults() {
        for (int b = 0; b < ButtonCount; ++b) {
            if (parsed_.line[b] != 0) continue;
            const uint16_t key = Buttons[b].virtualKey;
            const int taker = parsed_.owner[key];
            if (taker >= 0) {
                line_ = parsed_.line[taker];
                return fail(std::string(keyNameOf(key)) + " is bound to two buttons: " + std::string(Buttons[taker].name) +
                            " and " + std::string(Buttons[b].name) + " (its default key); give " + std::string(Buttons[b].name) +
                            " a line of its own");
            }
            // The default key is marked as owned, so the conflict check for each later button also
            // sees it.
            parsed_.owner[key] = b;
            parsed_.keys[b][parsed_.keyCount[b]++] = key;
        }
        return true;
    }

    const std::string& name_;
    std::string& error_;
    int line_ = 1;
    Parsed parsed_{};
};

// Reads a whole small file, never more than one byte past the limit.
// `openError` as openRegularFile gives it.
bool readSmallFile(const std::string& path, std::string& text, int& openError, std::string& error) {
    std::FILE* file = openRegularFile(path, openError, error);
    if (file == nullptr) return false;
    char chunk[4096];
    size_t got = 0;
    while (text.size() <= MaxConfigSize &&
           (got = std::fread(chunk, 1, std::min(sizeof chunk, MaxConfigSize + 1 - text.size()), file)) > 0)
        text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    // errno is read before fclose, because fclose may change it.
    const int readError = errno;
    std::fclose(file);
    if (failed) error = path + ": cannot read: " + std::strerror(readError);
    else if (text.size() > MaxConfigSize) error = path + ": too large for a key bindings file";
    return error.empty();
}

}  // namespace

KeyBindings defaultBindings() {
    KeyBindings bindings{};
    // Only the order of bound[] depends on this array; buttons[] ends the same in any order.
    constexpr int PollOrder[ButtonCount] = {4, 5, 6, 7, 2, 3, 0, 1};  // indices into Buttons
    for (int b : PollOrder) {
        const GameKey& button = Buttons[b];
        bindings.buttons[button.virtualKey] = button.bit;
        bindings.bound[bindings.boundCount++] = KeyBinding{button.virtualKey, button.bit};
    }
    return bindings;
}

bool parseBindings(std::string_view text, const std::string& name, KeyBindings& bindings, std::string& error) {
    ConfigParser parser(name, error);
    if (!parser.parse(text)) return false;
    bindings = parser.result();
    return true;
}

bool loadBindings(const std::string& configOption, KeyBindings& bindings, std::string& error, EnvLookup env) {
    // An empty path means no option was given and the default path could not be built, which
    // counts as missing.
    const std::string path = configOption.empty() ? configFilePath(env) : configOption;
    std::string text;
    int openError = 0;
    error.clear();
    if (!path.empty() && readSmallFile(path, text, openError, error)) return parseBindings(text, path, bindings, error);
    // Only the default file may be missing: then the defaults hold.
    const bool missing = path.empty() || openError == ENOENT || openError == ENOTDIR;
    if (!configOption.empty() || !missing) return false;
    // Clears the message left by the failed open before falling back to the defaults.
    error.clear();
    bindings = defaultBindings();
    return true;
}

uint16_t keyCodeOf(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        // A single lowercase letter maps to its uppercase code, so "j" gives 'J'. Digits give
        // their own codes.
        if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<uint16_t>(c);
    }
    // "F12" gives VkF1 + 11. "F0", "F13" and "F01" are refused, because the number must be 1 to 12
    // and must not start with 0. A single "F" is already handled above as the letter F.
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
        int number = 0;
        for (char c : name.substr(1)) number = c >= '0' && c <= '9' ? number * 10 + (c - '0') : -100;
        if (number >= 1 && number <= 12 && name[1] != '0') return static_cast<uint16_t>(VkF1 + number - 1);
    }
    for (const KeyName& key : NamedKeys)
        if (sameName(name, key.name)) return key.key;
    return 0;
}

// Letters, digits, F keys and Escape are named first. Other codes take the first NamedKeys entry
// that has them, so 0xBA gives "Semicolon" rather than ";".
const char* keyNameOf(uint16_t key) {
    static constexpr const char* Letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                              "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static constexpr const char* Digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static constexpr const char* FKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    if (key >= 'A' && key <= 'Z') return Letters[key - 'A'];
    if (key >= '0' && key <= '9') return Digits[key - '0'];
    if (key >= VkF1 && key < VkF1 + 12) return FKeys[key - VkF1];
    if (key == Vk::Escape) return "Escape";
    for (const KeyName& named : NamedKeys)
        if (named.key == key) return named.name;
    return nullptr;
}

// Only one exact bit matches, so a value with several buttons set returns null.
const char* buttonNameOf(ButtonBits button) {
    for (int b = 0; b < ButtonCount; ++b)
        if (Buttons[b].bit == button) return Buttons[b].name.data();
    return nullptr;
}
