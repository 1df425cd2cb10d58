/*
 * Maps --input words to InputChoice values and back, and builds the usage text by walking
 * InputWords in order.
 */
#include "host/input_choice.h"

bool parseInputChoice(std::string_view word, InputChoice& choice) {
    for (const InputWord& name : InputWords)
        if (name.word == word) {
            choice = name.choice;
            return true;
        }
    return false;
}

const char* inputChoiceWord(InputChoice choice) {
    for (const InputWord& name : InputWords)
        if (name.choice == choice) return name.word;
    // A choice with no entry is named "auto".
    return "auto";
}

std::string inputChoiceList() {
    std::string list;
    for (size_t i = 0; i < std::size(InputWords); ++i)
        list += (i == 0 ? "" : i + 1 < std::size(InputWords) ? ", " : " or ") + std::string(InputWords[i].word);
    return list;
}

std::string inputChoiceHelp() {
    std::string help = "where held keys come from: ";
    for (size_t i = 0; i < std::size(InputWords); ++i) {
        help += (i == 0 ? "" : i + 1 < std::size(InputWords) ? ", " : " or ") + std::string(InputWords[i].word) + " (" +
                InputWords[i].meaning;
        if (InputWords[i].choice == InputChoice::Auto)
            for (size_t other = 1; other < std::size(InputWords); ++other)
                help += (other == 1 ? " " : ", ") + std::string(InputWords[other].word);
        help += ")";
    }
    return help + "; one not available is refused";
}
