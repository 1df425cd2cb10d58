// A pseudo-terminal in place of this process's standard input and output, and
// a reader thread on its other end: it keeps the terminal drained, answers the
// device-attributes query as a terminal without the kitty protocol would, and
// cuts what the program wrote into pieces at marks the program writes itself.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class PtyCapture {
public:
    // Opens the pseudo-terminal (cols x rows), moves stdin and stdout onto it
    // and sets TERM; `report` gets a copy of the original stdout.
    PtyCapture(int cols, int rows, const char* term);
    ~PtyCapture();
    PtyCapture(const PtyCapture&) = delete;
    PtyCapture& operator=(const PtyCapture&) = delete;

    int reportFd() const { return reportFd_; }
    // Writes a mark to the terminal and returns everything written before it
    // since the previous mark (the marks themselves left out).
    std::string cut();

private:
    void readLoop();
    void answerQueries();

    int master_ = -1;
    int slave_ = -1;
    int savedIn_ = -1;
    int reportFd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable marked_;
    std::string stream_;    // bytes not yet handed out
    size_t scanned_ = 0;    // how far stream_ was searched for queries
    bool stopping_ = false;
};
